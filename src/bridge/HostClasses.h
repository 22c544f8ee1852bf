#pragma once
// The one list of the app package's host classes that this system calls, their static methods,
// the kinds of their arguments and results. Class names are full names; most share the prefix
// "dir.uvovuravar.". Two callers name classes of their own for a call that the app also offers
// under the common prefix: the identity files ask UvuduzOdori for the device id, and the
// notification permission request goes to UrevorIzuzov; both are listed here beside the prefixed
// classes. Constants only; safe on any thread.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvelHot {

struct HostClasses {
  static constexpr const char* PREFIX = "dir.uvovuravar.";

  static constexpr const char* DeviceUtils = "dir.uvovuravar.device.DeviceUtils";
  static constexpr const char* DeviceBridge = "dir.uvovuravar.device.DeviceBridge";
  static constexpr const char* GoogleBridge = "dir.uvovuravar.GoogleBridge";
  static constexpr const char* NotificationBridge = "dir.uvovuravar.deviceBridge.NotificationBridge";
  static constexpr const char* GoogleAdWordsTracker = "dir.uvovuravar.googleplatform.GoogleAdWordsTracker";
  static constexpr const char* ImageBridge = "dir.uvovuravar.image.ImageBridge";
  static constexpr const char* Utility = "dir.uvovuravar.platform.Utility";
  static constexpr const char* VKBridge = "dir.uvovuravar.vk.VKBridge";
  static constexpr const char* JYNBridge = "dir.uvovuravar.jyn.JYNBridge";
  // The device id as the identity files ask for it (the same answer as DeviceUtils.GetDeviceID).
  static constexpr const char* UvuduzOdori = "zev.odurorozid.uvuziv.UvuduzOdori";
  // The notification permission request (the same call as GoogleBridge.checkNotifactionPermission).
  static constexpr const char* UrevorIzuzov = "vir.idezuzezuz.UrevorIzuzov";

  // Every class above, each once.
  static std::vector<std::string> AllClassNames();
};

struct HostMethods {
  static constexpr const char* GetDeviceID = "GetDeviceID";
  static constexpr const char* GetCountry = "GetCountry";
  static constexpr const char* IsEmulator = "IsEmulator";
  static constexpr const char* IsEmulator2 = "IsEmulator2";
  static constexpr const char* GetGoogleShopCountryCode = "GetGoogleShopCountryCode";
  static constexpr const char* GetDeepLinkPath = "GetDeepLinkPath";
  static constexpr const char* checkNotifactionPermission = "checkNotifactionPermission";
  static constexpr const char* isNotificationOpen = "isNotificationOpen";
  static constexpr const char* sendEventConversion = "sendEventConversion";
  static constexpr const char* sendRemarketConversion = "sendRemarketConversion";
  static constexpr const char* getLocalImagePath = "getLocalImagePath";
  static constexpr const char* scanFile = "scanFile";
  static constexpr const char* setClipboardContent = "setClipboardContent";
  static constexpr const char* shareContent = "shareContent";
  static constexpr const char* setDebug = "setDebug";
  static constexpr const char* initSDK = "initSDK";
  static constexpr const char* initSDK2 = "initSDK2";
  static constexpr const char* logout = "logout";
  static constexpr const char* openVerify = "openVerify";
};

// Kinds of the values of a host call; byte arrays may be null.
enum class HostKind { None, Text, Bool, Int, Bytes };

// One static method of one host class: what it takes and what it gives back. Methods whose
// answer comes later as a message to a scene object have the result None.
struct HostCallShape {
  const char* className;
  const char* methodName;
  std::array<HostKind, 5> arguments;
  std::size_t argumentCount;
  HostKind result;

  std::span<const HostKind> Arguments() const { return {arguments.data(), argumentCount}; }
};

// Every call this system makes, class by class.
std::span<const HostCallShape> HostCallTable();

}  // namespace OrvelHot
