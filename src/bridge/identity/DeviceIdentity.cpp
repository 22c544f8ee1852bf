#include "bridge/identity/DeviceIdentity.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bridge/HostClasses.h"
#include "bridge/identity/RandomUuid.h"
#include "data/util/ExecutionAndroidApi.h"
#include "data/util/Logger.h"
#include "player/Application.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"

namespace OrvelHot {

std::string DeviceIdentity::PersistentFile(const char* name) {
  return (std::filesystem::path(player::Application::PersistentDataPath()) / name).string();
}

std::string DeviceIdentity::GetDeviceId(std::string& cache, const Source& source) {
  if (!cache.empty()) return cache;
  const std::string file = PersistentFile(deviceFile);
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    cache = LoadFromFile(file);
    if (source.logReadAndCreate) player::EngineLog::Info("Read DID " + cache);
    if (!cache.empty()) return cache;
  }
  cache = player::StoredSettings::GetString(DeviceId, "");
  if (!cache.empty()) return cache;
  // A host error leaves this function here, with the cache untouched.
  cache = AndroidApi::ExecutionAndroidApi<std::string>(source.hostClass, HostMethods::GetDeviceID);
  if (cache.empty()) {
    cache = NewRandomUuid();
    if (source.logReadAndCreate) player::EngineLog::Info("Create DID " + cache);
  }
  SaveDeviceId(cache);
  return cache;
}

void DeviceIdentity::SaveDeviceId(const std::string& deviceId) {
  if (deviceId.empty()) return;
  SaveToFile(PersistentFile(deviceFile), deviceId);
  player::StoredSettings::SetString(DeviceId, deviceId);
  player::StoredSettings::Save();
}

std::string DeviceIdentity::LoadFromFile(const std::string& filePath) {
  try {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
      Logger::LogWarning("LoadFromFile: cannot open " + filePath);
      return std::string();
    }
    in.exceptions(std::ios::badbit);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content;
  } catch (const std::exception& e) {
    Logger::LogWarning("LoadFromFile: " + filePath + ": " + e.what());
    return std::string();
  }
}

void DeviceIdentity::SaveToFile(const std::string& filePath, const std::string& content) {
  try {
    std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
    if (!out) {
      Logger::LogWarning("SaveToFile: cannot open " + filePath);
      return;
    }
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) Logger::LogWarning("SaveToFile: cannot write " + filePath);
  } catch (const std::exception& e) {
    Logger::LogWarning("SaveToFile: " + filePath + ": " + e.what());
  }
}

}  // namespace OrvelHot
