#include "ReportLog.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "JsonNesting.h"

namespace hybrid_devserver {

namespace {

// Appends all of `bytes`; throws std::runtime_error with the file system's text.
void WriteAll(player::WritableFile& file, std::string_view bytes) {
  const player::FileResult written = file.WriteAll(player::TextBytes(bytes));
  if (!written) throw std::runtime_error("reports file: " + written.Error());
}

std::string UtcNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace

ReportLog::ReportLog(std::filesystem::path file) : _path(std::move(file)) {
  player::FileSystem& files = player::FileSystem::Current();
  auto opened = files.OpenForAppend(_path.string(), 0600);
  if (!opened) throw std::runtime_error("reports file: " + opened.Error());
  _file = std::move(opened.Value());
  // A line cut short by a crash must not swallow the next report: start it on a fresh line.
  const player::FileValue<player::FileInfo> info = files.Stat(_path.string());
  if (info && info.Value().size > 0) {
    const auto last = files.ReadRange(_path.string(), info.Value().size - 1, 1);
    if (last && !last.Value().empty() && last.Value().back() != '\n') WriteAll(*_file, "\n");
  }
}

ReportLog::~ReportLog() = default;

nlohmann::ordered_json ReportLog::MakeRecord(const std::vector<FormField>& form, std::string_view from) {
  nlohmann::ordered_json fields = nlohmann::ordered_json::object();
  for (const auto& [name, value] : form) {
    nlohmann::ordered_json stored = value;
    if (name == "e_t" && JsonNestingDepth(value) <= kMaxJsonDepth) {
      auto parsed = nlohmann::ordered_json::parse(value, nullptr, false);
      if (!parsed.is_discarded() && parsed.is_object()) stored = std::move(parsed);
    }
    fields[name] = std::move(stored);
  }
  return {{"received", UtcNow()}, {"from", std::string(from)}, {"form", std::move(fields)}};
}

void ReportLog::Append(const nlohmann::ordered_json& record) {
  // Form bytes need not be UTF-8; invalid sequences are stored as U+FFFD rather than dropped.
  std::string line = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  line += '\n';
  player::MutexLock lock(_mutex);
  WriteAll(*_file, line);
  if (const player::FileResult synced = _file->Sync(); !synced)
    throw std::runtime_error("reports file: " + synced.Error());
}

nlohmann::ordered_json ReportLog::ReadAll() const {
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  player::MutexLock lock(_mutex);
  std::ifstream in(_path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A record nests two levels above its e_t; a deeper line (from a server without the limit)
    // is skipped rather than written back out recursively.
    if (line.empty() || JsonNestingDepth(line, kMaxJsonDepth + 2) > kMaxJsonDepth + 2) continue;
    auto record = nlohmann::ordered_json::parse(line, nullptr, false);
    if (!record.is_discarded()) all.push_back(std::move(record));
  }
  return all;
}

}  // namespace hybrid_devserver
