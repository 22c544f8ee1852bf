#include "launcher/config/RuntimeData.h"

#include <nlohmann/json.hpp>

#include "data/util/Util.h"
#include "player/BuildResources.h"
#include "player/EngineLog.h"

std::unique_ptr<RuntimeData> RuntimeData::_instance;

RuntimeData* RuntimeData::Instance() {
  if (!_instance) {
    auto text = player::BuildResources::LoadText(std::string(OrvelBuild::Util::RUNTIMEDATA_FILENAME));
    if (!text) return nullptr;
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object()) {
      player::EngineLog::Error("RuntimeData is not a JSON object");
      return nullptr;
    }
    auto asset = std::make_unique<RuntimeData>();
    asset->_hybridID = json.value("_hybridID", std::string());
    asset->_version = json.value("_version", std::string());
    asset->_hasMaxSdk = json.value("_hasMaxSdk", false);
    _instance = std::move(asset);
  }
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
