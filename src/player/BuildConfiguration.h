#pragma once
// The build configuration: one JSON file of the application, read once at start, holding the
// values a build is made with (SSO base URLs, data key and vector, identity key, digit alphabet,
// support SDK ids, the trusted CA file). Secret values are never written to a log: use
// GetSecret for them, which says which key is missing but never prints a value.
// Set up on the main thread before anything reads it; read-only afterwards.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "player/ProjectError.h"

namespace player {

// The build configuration, or a value configured from it, is missing or wrong.
class ConfigurationError : public ErrorOf<std::runtime_error> {
 public:
  explicit ConfigurationError(const std::string& message) : ErrorOf(ErrorKind::Configuration, message) {}
};

class BuildConfiguration {
 public:
  // Reads the file; throws ConfigurationError when it is missing or not a JSON object.
  static void Load(const std::string& path);
  static void LoadFromText(const std::string& json);
  static void Reset();
  static bool Loaded();

  static bool Has(const std::string& key);
  // Throws ConfigurationError naming the key when it is absent or of another type.
  static std::string GetString(const std::string& key);
  static std::string GetString(const std::string& key, const std::string& fallback);
  static std::vector<std::string> GetStringArray(const std::string& key);
  static bool GetBool(const std::string& key, bool fallback);
  // Like GetString, for values that must never be logged.
  static std::string GetSecret(const std::string& key) { return GetString(key); }
  // The keys of the build's secrets (data key and vector, identity key, the support tenant's
  // keys): never handed to code images, never logged.
  static bool IsSecretKey(const std::string& key);
  static const nlohmann::json& Json();

 private:
  static nlohmann::json& Data();
  static bool& IsLoaded();
};

}  // namespace player
