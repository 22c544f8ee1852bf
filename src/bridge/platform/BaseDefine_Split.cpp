/*
 * Lends DeviceIdentity one process-wide cache string and forwards the id and file calls to it. The
 * country comes from a host call whose failures end here, while those of the device id pass
 * through. The tracking status is a fixed value written to the bridge.
 */
#include "bridge/platform/BaseDefine_Split.h"

#include <exception>

#include "bridge/GlobalBridge.h"
#include "bridge/HostClasses.h"
#include "bridge/identity/DeviceIdentity.h"
#include "bridge/ExecutionAndroidApi.h"
#include "data/util/Format.h"
#include "player/EngineLog.h"

std::string& BaseDefine_Split::CachedDeviceId() {
  static std::string deviceId;
  return deviceId;
}

std::string BaseDefine_Split::GetDeviceId() {
  return OrvelHot::DeviceIdentity::GetDeviceId(CachedDeviceId(), {OrvelHot::HostClasses::DeviceUtils, true});
}

void BaseDefine_Split::SaveDeviceId() {
  // Passes the cache as it stands and does not fetch an id first, so before a successful
  // GetDeviceId it is empty and nothing is written.
  OrvelHot::DeviceIdentity::SaveDeviceId(CachedDeviceId());
}

std::string BaseDefine_Split::LoadFromFile(const std::string& path) {
  return OrvelHot::DeviceIdentity::LoadFromFile(path);
}

void BaseDefine_Split::SaveToFile(const std::string& path, const std::string& content) {
  OrvelHot::DeviceIdentity::SaveToFile(path, content);
}

std::string BaseDefine_Split::GetCountry() {
  try {
    return OrvelHot::AndroidApi::ExecutionAndroidApi<std::string>(OrvelHot::HostClasses::DeviceUtils,
                                                                  OrvelHot::HostMethods::GetCountry);
  } catch (...) {
    return "US";
  }
}

void BaseDefine_Split::RefreshAttStatus() {
  GlobalBridge::SetBaseDefine_AttStatus(AuthorizationTrackingStatus::RESTRICTED);
  player::EngineLog::Info(OrvelHot::Format(
      "BaseDefine.AttStatus = {0}", AuthorizationTrackingStatusName(GlobalBridge::BaseDefine_AttStatus())));
}

void BaseDefine_Split::ResetState() {
  // The file and the stored setting stay, so the next GetDeviceId can find the same id there.
  CachedDeviceId().clear();
}
