#pragma once
// The platform half of the script layer's base definitions: the device id (the rule of
// DeviceIdentity with this class's own cache, the host class "device.DeviceUtils" and the
// "Read DID " / "Create DID " lines), the country, the jailbreak and iOS version answers, and the
// tracking-authorization refresh. All state is static and lives for the process. Main thread
// only.
#include <string>

class BaseDefine_Split {
 public:
  static constexpr const char* DeviceId = "DeviceId";
  static constexpr const char* deviceFile = "dvid.bin";

  // Cached, else "dvid.bin" (logged "Read DID "), else the stored setting "DeviceId", else the
  // host's answer or a fresh random UUID (logged "Create DID "); a new id is saved. A host error
  // (player::HostError) reaches the caller.
  static std::string GetDeviceId();
  static void SaveDeviceId();
  static std::string LoadFromFile(const std::string& path);
  static void SaveToFile(const std::string& path, const std::string& content);

  // The host's country text as it comes (empty included); "US" when the class is missing or the
  // call fails in any way.
  static std::string GetCountry();
  static bool IsDeviceJailBroken() { return false; }
  static bool IOSOver14() { return false; }

  // The platform's tracking authorization, refreshed into the bridge: writes RESTRICTED (the
  // answer on this platform, which has no authorization prompt) to BaseDefine_AttStatus, reads
  // the value back and logs "BaseDefine.AttStatus = " with its name, e.g. "RESTRICTED".
  static void RefreshAttStatus();

  // Forgets the cached device id (tests).
  static void ResetState();

 private:
  static std::string& CachedDeviceId();
};
