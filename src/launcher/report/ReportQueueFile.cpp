/*
 * Mirrors the queue in two parallel vectors, the forms with their ids and the exact text line of
 * each, where the same index means the same report. The constructor fills both from the file; Add
 * and Remove change both together and then call Save, which rewrites the file from the lines
 * alone. Ids are not written to the file but given out anew on each load.
 */
#include "launcher/report/ReportQueueFile.h"

#include <cerrno>
#include <numeric>
#include <string_view>

#include <nlohmann/json.hpp>

#include "player/EngineLog.h"
#include "player/FileSystem.h"

namespace OrvelHybrid {

namespace {

// The form of one stored line; none for a line of another shape.
std::optional<player::WebForm> FormOf(std::string_view line) {
  // With exceptions off, bad JSON yields a discarded value, which is no array and so fails the
  // next check.
  const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
  if (!json.is_array() || json.empty()) return std::nullopt;
  player::WebForm form;
  for (const auto& field : json) {
    if (!field.is_array() || field.size() != 2 || !field[0].is_string() || !field[1].is_string())
      return std::nullopt;
    form.AddField(field[0].get<std::string>(), field[1].get<std::string>());
  }
  return form;
}

}  // namespace

ReportQueueFile::ReportQueueFile(std::string path) : _path(std::move(path)) {
  const player::FileValue<player::FileSystem::Bytes> stored = player::FileSystem::Current().ReadWhole(_path);
  if (!stored) {
    if (stored.Errno() != ENOENT)
      player::EngineLog::Warning("error report queue not read: " + stored.Error());
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(stored.Value().data()), stored.Value().size());
  std::size_t skipped = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline is still read.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (std::optional<player::WebForm> form = FormOf(line)) {
      _entries.push_back({_nextId++, std::move(*form)});
      // The original text is kept, so later saves write it back unchanged. Skipped lines are not
      // kept and vanish from the file at the next save.
      _lines.emplace_back(line);
    } else {
      ++skipped;
    }
  }
  if (skipped > 0)
    player::EngineLog::Warning("error report queue: " + std::to_string(skipped) +
                               " unreadable line(s) skipped in " + _path);
}

// Gives, for example, [["t","3"],["l_u","abc"]]. The dump has no indentation and escapes newlines
// inside values, so a report always fits on one line, as the constructor's splitting requires.
std::string ReportQueueFile::Line(const player::WebForm& form) {
  nlohmann::json fields = nlohmann::json::array();
  for (const auto& [name, value] : form.Fields()) fields.push_back({name, value});
  // Invalid UTF-8 (from the script layer's texts) is stored replaced rather than refused.
  return fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::size_t ReportQueueFile::Bytes() const {
  // The extra 1 is the newline Save appends: lines of 10 and 20 bytes count as 32.
  return std::accumulate(_lines.begin(), _lines.end(), std::size_t{0},
                         [](std::size_t sum, const std::string& line) { return sum + line.size() + 1; });
}

std::uint64_t ReportQueueFile::Add(player::WebForm form) {
  const std::uint64_t id = _nextId++;
  std::string line = Line(form);
  // Checked before anything is appended; otherwise the loop below would drop every older report
  // and then this one too.
  if (line.size() + 1 > kMaxBytes) {
    player::EngineLog::Warning("error report queue: a report of " + std::to_string(line.size()) +
                               " bytes is too large to keep in " + _path);
    return id;
  }
  _entries.push_back({id, std::move(form)});
  _lines.push_back(std::move(line));
  // The new report fits on its own, so the loop stops before reaching it. The poster still holds a
  // dropped form in memory, and its later Remove finds no entry.
  while (_entries.size() > kMaxReports || Bytes() > kMaxBytes) {
    _entries.erase(_entries.begin());
    _lines.erase(_lines.begin());
    player::EngineLog::Warning("error report queue full: the oldest report was dropped (at most " +
                               std::to_string(kMaxReports) + " reports, " + std::to_string(kMaxBytes) +
                               " bytes)");
  }
  Save();
  return id;
}

void ReportQueueFile::Remove(std::uint64_t id) {
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    if (_entries[i].id != id) continue;
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(i));
    _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(i));
    Save();
    return;
  }
}

void ReportQueueFile::Save() const {
  player::FileSystem& files = player::FileSystem::Current();
  player::FileResult saved;
  if (_lines.empty()) {
    saved = files.Remove(_path);
    // A file that is already gone is the wanted state, not a failure.
    if (!saved && saved.Errno() == ENOENT) saved = {};
  } else {
    std::string text;
    text.reserve(Bytes());
    for (const std::string& line : _lines) text.append(line).push_back('\n');
    saved = files.WriteAtomically(_path, player::TextBytes(text), 0600);
  }
  // A failed save is only logged; the vectors stay complete, so the next successful save catches
  // up.
  if (!saved) player::EngineLog::Warning("error report queue not saved: " + saved.Error());
}

}  // namespace OrvelHybrid
