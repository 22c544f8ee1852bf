#pragma once
// The device id's one rule, shared by the launcher's identity files (HybridDuplicate) and the
// script layer's device bridge (BaseDefine_Split), each with its own cache and host class:
// the cached id, else the file "dvid.bin" in the persistent data folder, else the stored setting
// "DeviceId", else the host's answer or, when that is empty, a fresh random UUID; an id found in
// neither file nor setting is saved to both. Also the whole-file text reads and writes of the
// identity files. Main thread only.
#include <string>

namespace OrvelHot {

class DeviceIdentity {
 public:
  static constexpr const char* deviceFile = "dvid.bin";
  static constexpr const char* DeviceId = "DeviceId";

  struct Source {
    // The host class whose "GetDeviceID" knows the device's own id.
    const char* hostClass;
    // Whether reading the file and making a new id write "Read DID " / "Create DID " and the id
    // to the engine log.
    bool logReadAndCreate;
  };

  // The rule above with `cache` as the process's cached id. A host error (player::HostError)
  // reaches the caller and leaves the cache as it was.
  static std::string GetDeviceId(std::string& cache, const Source& source);
  // When `deviceId` is not empty: writes it to "dvid.bin", stores it under "DeviceId" and saves
  // the stored settings. A failed file write is swallowed; the setting is still written.
  static void SaveDeviceId(const std::string& deviceId);

  // The whole file as text; "" when it cannot be read (the reason goes to Logger's warnings).
  static std::string LoadFromFile(const std::string& filePath);
  // Writes `content` as the whole file, replacing it in one step (FileSystem::WriteAtomically);
  // failures are swallowed after a warning to Logger.
  static void SaveToFile(const std::string& filePath, const std::string& content);

  // `name` in the persistent data folder.
  static std::string PersistentFile(const char* name);
};

}  // namespace OrvelHot
