/*
 * Loads the runtime data asset on first use and keeps it for later calls; the field getters go
 * through Instance and turn a missing asset into an empty or false value.
 */
#include "launcher/config/RuntimeData.h"

#include <nlohmann/json.hpp>

#include "data/util/Util.h"
#include "player/BuildResources.h"
#include "player/EngineLog.h"

std::unique_ptr<RuntimeData> RuntimeData::_instance;

RuntimeData* RuntimeData::Instance() {
  if (!_instance) {
    // The result is cached only once it has parsed as an object, so a failure leaves _instance
    // null and the next call reads the asset again.
    auto text = player::BuildResources::LoadText(std::string(OrvelBuild::Util::RUNTIMEDATA_FILENAME));
    if (!text) return nullptr;
    // With exceptions switched off, malformed text yields a discarded value, which the object test
    // below also turns away.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
      player::EngineLog::Error("RuntimeData is not a JSON object");
      return nullptr;
    }
    // A member of another type keeps its default (the start-up check reports it); reading it as
    // the wrong type would throw.
    auto asset = std::make_unique<RuntimeData>();
    if (const auto it = json.find("_hybridID"); it != json.end() && it->is_string())
      asset->_hybridID = it->get<std::string>();
    if (const auto it = json.find("_version"); it != json.end() && it->is_string())
      asset->_version = it->get<std::string>();
    if (const auto it = json.find("_hasMaxSdk"); it != json.end() && it->is_boolean())
      asset->_hasMaxSdk = it->get<bool>();
    _instance = std::move(asset);
  }
  // _instance keeps ownership; Reset destroys the object, so a pointer must not be held across it.
  return _instance.get();
}

std::string RuntimeData::HybridID() {
  RuntimeData* data = Instance();
  return data ? data->_hybridID : std::string();
}

std::string RuntimeData::Version() {
  RuntimeData* data = Instance();
  return data ? data->_version : std::string();
}

bool RuntimeData::HasMaxSdk() {
  RuntimeData* data = Instance();
  return data && data->_hasMaxSdk;
}

void RuntimeData::Reset() {
  _instance.reset();
}
