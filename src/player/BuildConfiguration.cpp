/*
 * Holds the parsed configuration as one static JSON object, and the getters look keys up in it.
 * Load reads the file and passes its text to LoadFromText, which replaces the object only when the
 * text is valid. Getters without a fallback throw on a missing key or a wrong type; those with one
 * return it in both cases.
 */
#include "player/BuildConfiguration.h"

#include <fstream>
#include <sstream>

namespace player {

// Starts as an empty object, so a getter called before Load finds the key missing.
nlohmann::json& BuildConfiguration::Data() {
  static nlohmann::json data = nlohmann::json::object();
  return data;
}

bool& BuildConfiguration::IsLoaded() {
  static bool loaded = false;
  return loaded;
}

void BuildConfiguration::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigurationError("build configuration not found: " + path);
  std::stringstream text;
  text << in.rdbuf();
  try {
    LoadFromText(text.str());
  } catch (const ConfigurationError& e) {
    // Thrown again with the path in front, because LoadFromText does not know which file the text
    // came from.
    throw ConfigurationError(path + ": " + e.what());
  }
}

void BuildConfiguration::LoadFromText(const std::string& json) {
  // With exceptions off, malformed text gives a discarded value, which is_object also rejects. The
  // stored data is assigned only after that check, so a failed load leaves the previous
  // configuration in place.
  auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object()) throw ConfigurationError("build configuration is not a JSON object");
  Data() = std::move(parsed);
  IsLoaded() = true;
}

void BuildConfiguration::Reset() {
  Data() = nlohmann::json::object();
  IsLoaded() = false;
}

bool BuildConfiguration::Loaded() {
  return IsLoaded();
}

bool BuildConfiguration::Has(const std::string& key) {
  return Data().contains(key);
}

std::string BuildConfiguration::GetString(const std::string& key) {
  const auto& data = Data();
  auto it = data.find(key);
  if (it == data.end()) throw ConfigurationError("build configuration has no \"" + key + "\"");
  if (!it->is_string()) throw ConfigurationError("build configuration \"" + key + "\" must be a text");
  return it->get<std::string>();
}

std::string BuildConfiguration::GetString(const std::string& key, const std::string& fallback) {
  const auto& data = Data();
  auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

// One entry that is not a text rejects the whole list; an empty array gives an empty list.
std::vector<std::string> BuildConfiguration::GetStringArray(const std::string& key) {
  const auto& data = Data();
  auto it = data.find(key);
  if (it == data.end()) throw ConfigurationError("build configuration has no \"" + key + "\"");
  if (!it->is_array())
    throw ConfigurationError("build configuration \"" + key + "\" must be a list of texts");
  std::vector<std::string> out;
  for (const auto& entry : *it) {
    if (!entry.is_string())
      throw ConfigurationError("build configuration \"" + key + "\" must be a list of texts");
    out.push_back(entry.get<std::string>());
  }
  return out;
}

bool BuildConfiguration::GetBool(const std::string& key, bool fallback) {
  const auto& data = Data();
  auto it = data.find(key);
  // Only a JSON true or false counts: 1 or "true" gives the fallback.
  if (it == data.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

const nlohmann::json& BuildConfiguration::Json() {
  return Data();
}

}  // namespace player

namespace player {

bool BuildConfiguration::IsSecretKey(const std::string& key) {
  // Keys are compared exactly, including case. A new secret has to be added here, or it is treated
  // as an ordinary key.
  static const char* const kSecrets[] = {"dataKey",       "dataIV",        "identityKey",
                                         "supportAppKey", "supportDomain", "supportAndroidAppId"};
  for (const char* secret : kSecrets)
    if (key == secret) return true;
  return false;
}

}  // namespace player
