#include "bridge/HostClasses.h"

#include <algorithm>
#include <initializer_list>

namespace OrvelHot {

namespace {

using K = HostKind;
using C = HostClasses;
using M = HostMethods;

constexpr HostCallShape Shape(const char* className, const char* methodName,
                              std::initializer_list<K> arguments, K result) {
  HostCallShape shape{className, methodName, {}, arguments.size(), result};
  std::size_t i = 0;
  for (K kind : arguments) shape.arguments[i++] = kind;
  return shape;
}

constexpr std::array kTable = {
    Shape(C::DeviceUtils, M::GetDeviceID, {}, K::Text),
    Shape(C::DeviceUtils, M::GetCountry, {}, K::Text),
    Shape(C::UvuduzOdori, M::GetDeviceID, {}, K::Text),
    Shape(C::DeviceBridge, M::IsEmulator, {}, K::Int),
    Shape(C::DeviceBridge, M::IsEmulator2, {K::Text}, K::Text),
    Shape(C::GoogleBridge, M::GetGoogleShopCountryCode, {}, K::Text),
    Shape(C::GoogleBridge, M::GetDeepLinkPath, {}, K::Text),
    Shape(C::GoogleBridge, M::checkNotifactionPermission, {}, K::None),
    Shape(C::UrevorIzuzov, M::checkNotifactionPermission, {}, K::None),
    Shape(C::NotificationBridge, M::isNotificationOpen, {}, K::Bool),
    // Conversion id, label, value, repeat.
    Shape(C::GoogleAdWordsTracker, M::sendEventConversion, {K::Text, K::Text, K::Text, K::Int}, K::None),
    // Conversion id, extra data.
    Shape(C::GoogleAdWordsTracker, M::sendRemarketConversion, {K::Text, K::Text}, K::None),
    // Receiver object, receiver method, persistent data folder; the path comes as a message.
    Shape(C::ImageBridge, M::getLocalImagePath, {K::Text, K::Text, K::Text}, K::None),
    Shape(C::ImageBridge, M::scanFile, {K::Text}, K::None),
    // The content as UTF-16BE bytes.
    Shape(C::Utility, M::setClipboardContent, {K::Bytes}, K::None),
    // Title and content as UTF-16BE bytes, each null when empty.
    Shape(C::Utility, M::shareContent, {K::Bytes, K::Bytes}, K::None),
    Shape(C::VKBridge, M::setDebug, {K::Bool}, K::None),
    // Receiver object and method of the login answer.
    Shape(C::VKBridge, M::initSDK, {K::Text, K::Text}, K::None),
    Shape(C::VKBridge, M::initSDK2, {K::Text, K::Text}, K::None),
    Shape(C::VKBridge, M::logout, {}, K::None),
    // Two empty texts, the URL, receiver object and method of the result.
    Shape(C::JYNBridge, M::openVerify, {K::Text, K::Text, K::Text, K::Text, K::Text}, K::None),
};

constexpr bool Prefixed(std::string_view name) {
  return name.starts_with(C::PREFIX);
}
static_assert(Prefixed(C::DeviceUtils) && Prefixed(C::DeviceBridge) && Prefixed(C::GoogleBridge) &&
              Prefixed(C::NotificationBridge) && Prefixed(C::GoogleAdWordsTracker) &&
              Prefixed(C::ImageBridge) && Prefixed(C::Utility) && Prefixed(C::VKBridge) &&
              Prefixed(C::JYNBridge));

}  // namespace

std::span<const HostCallShape> HostCallTable() {
  return kTable;
}

std::vector<std::string> HostClasses::AllClassNames() {
  std::vector<std::string> names;
  for (const HostCallShape& shape : kTable) {
    if (std::find(names.begin(), names.end(), shape.className) == names.end())
      names.emplace_back(shape.className);
  }
  return names;
}

}  // namespace OrvelHot
