#pragma once
// The persistent key-value store (text and integer values). Values live in memory and are written
// to one JSON file on Save(), through FileSystem::WriteAtomically, so a crash in the middle of a
// save leaves the previous file intact. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace player {

class StoredSettings {
 public:
  // Opens (and loads) the store kept in `filePath`; a missing or unreadable file starts empty.
  static void Open(const std::string& filePath);
  // Forgets everything in memory and detaches from the file (tests).
  static void Close();

  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // A missing key, or one holding an integer, reads as `defaultValue`.
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static void SetString(const std::string& key, const std::string& value);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  // Writes the store to its file; returns false (and keeps the old file) when that fails, with the
  // reason in an engine-log warning.
  static bool Save();

 private:
  struct State {
    std::string path;
    std::map<std::string, std::variant<std::string, int>> values;
  };
  static State& GetState();
};

}  // namespace player
