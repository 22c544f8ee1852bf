/*
 * Keeps settings in one process-wide state, a file path and a typed map, shared by all the static
 * methods. Open fills the map from a JSON file, the accessors touch memory only, and Save writes
 * the whole map back. Changes not saved before Close or another Open are lost.
 */
#include "player/StoredSettings.h"

#include <cerrno>
#include <nlohmann/json.hpp>

#include "player/EngineLog.h"
#include "player/FileSystem.h"

namespace player {

StoredSettings::State& StoredSettings::GetState() {
  static State state;
  return state;
}

void StoredSettings::Open(const std::string& filePath) {
  State& s = GetState();
  // Kept even if reading fails, so a later Save can still write to this path.
  s.path = filePath;
  s.values.clear();
  FileValue<FileSystem::Bytes> text = FileSystem::Current().ReadWhole(filePath);
  if (!text) {
    // A file that does not exist yet is the normal first run and gets no warning.
    if (text.Errno() != ENOENT)
      EngineLog::Warning("stored settings unreadable, starting empty: " + text.Error());
    return;
  }
  // The final false turns off parse exceptions: malformed text yields a discarded value, which
  // fails the object test below just as a top-level array does.
  auto json = nlohmann::json::parse(text.Value().begin(), text.Value().end(), nullptr, false);
  if (!json.is_object()) {
    EngineLog::Warning("stored settings unreadable, starting empty: " + filePath);
    return;
  }
  // Other kinds are dropped: {"a": "x", "b": 3, "c": 1.5} loads a and b, and the next Save writes
  // a file without c.
  for (auto& [key, value] : json.items()) {
    if (value.is_string()) {
      s.values[key] = value.get<std::string>();
    } else if (value.is_number_integer()) {
      s.values[key] = value.get<int>();
    }
  }
}

void StoredSettings::Close() {
  State& s = GetState();
  s.path.clear();
  s.values.clear();
}

bool StoredSettings::HasKey(const std::string& key) {
  return GetState().values.count(key) != 0;
}
void StoredSettings::DeleteKey(const std::string& key) {
  GetState().values.erase(key);
}
void StoredSettings::DeleteAll() {
  // The path stays, so a Save after this writes an empty object.
  GetState().values.clear();
}

std::string StoredSettings::GetString(const std::string& key, const std::string& defaultValue) {
  auto& values = GetState().values;
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return defaultValue;
}

void StoredSettings::SetString(const std::string& key, const std::string& value) {
  GetState().values[key] = value;
}

int StoredSettings::GetInt(const std::string& key, int defaultValue) {
  auto& values = GetState().values;
  auto it = values.find(key);
  if (it == values.end()) return defaultValue;
  // Types are not converted: a key holding the text "5" reads as the default, although HasKey is
  // true for it.
  if (const auto* number = std::get_if<int>(&it->second)) return *number;
  return defaultValue;
}

void StoredSettings::SetInt(const std::string& key, int value) {
  GetState().values[key] = value;
}

bool StoredSettings::Save() {
  State& s = GetState();
  if (s.path.empty()) return false;
  // Must start as an object: with no values a default json would be written as null, which Open
  // rejects.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : s.values)
    std::visit([&json, &name = key](const auto& v) { json[name] = v; }, value);
  const std::string text = json.dump(1);
  const FileResult saved = FileSystem::Current().WriteAtomically(s.path, TextBytes(text), 0600);
  if (!saved) EngineLog::Warning("stored settings not saved: " + saved.Error());
  return saved.Ok();
}

}  // namespace player
