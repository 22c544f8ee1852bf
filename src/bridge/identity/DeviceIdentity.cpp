/*
 * Finds the device id and makes it last. The caller's cache is tried first, then the file in the
 * persistent data folder, the stored settings, the host class and finally a new random UUID; the
 * first nonempty answer wins. An id from the last two is saved to both the file and the settings,
 * so later starts need not ask the host.
 */
#include "bridge/identity/DeviceIdentity.h"

#include <filesystem>

#include "bridge/HostClasses.h"
#include "bridge/identity/RandomUuid.h"
#include "bridge/ExecutionAndroidApi.h"
#include "data/util/Logger.h"
#include "player/Application.h"
#include "player/EngineLog.h"
#include "player/FileSystem.h"
#include "player/StoredSettings.h"

namespace OrvelHot {

std::string DeviceIdentity::PersistentFile(const char* name) {
  return (std::filesystem::path(player::Application::PersistentDataPath()) / name).string();
}

std::string DeviceIdentity::GetDeviceId(std::string& cache, const Source& source) {
  if (!cache.empty()) return cache;
  const std::string file = PersistentFile(deviceFile);
  if (player::FileSystem::Current().Exists(file)) {
    cache = LoadFromFile(file);
    if (source.logReadAndCreate) player::EngineLog::Info("Read DID " + cache);
    // An empty or unreadable file does not end the search; the settings are tried next.
    if (!cache.empty()) return cache;
  }
  cache = player::StoredSettings::GetString(DeviceId, "");
  // An id found here is returned without writing the file again.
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
  // Keeps an empty id from overwriting a stored one.
  if (deviceId.empty()) return;
  SaveToFile(PersistentFile(deviceFile), deviceId);
  player::StoredSettings::SetString(DeviceId, deviceId);
  player::StoredSettings::Save();
}

std::string DeviceIdentity::LoadFromFile(const std::string& filePath) {
  const player::FileValue<player::FileSystem::Bytes> bytes =
      player::FileSystem::Current().ReadWhole(filePath);
  if (!bytes) {
    Logger::LogWarning("LoadFromFile: " + bytes.Error());
    return std::string();
  }
  // The bytes are taken as they are, so a trailing newline would become part of the id.
  return std::string(bytes.Value().begin(), bytes.Value().end());
}

void DeviceIdentity::SaveToFile(const std::string& filePath, const std::string& content) {
  const player::FileResult saved =
      player::FileSystem::Current().WriteAtomically(filePath, player::TextBytes(content));
  // A failed write is only logged; SaveDeviceId still goes on to the settings.
  if (!saved) Logger::LogWarning("SaveToFile: " + saved.Error());
}

}  // namespace OrvelHot
