/*
 * Answers the host calls of the bridge on a desktop, where the phone services behind them do not
 * exist. Registration ties class and method names to handlers, which read their arguments and then
 * return a fixed answer, log the call or store it in one shared record. The public functions read
 * that record back, clear it, or set the picture path that the chooser will answer with. One mutex
 * guards the whole record, and handlers release it before they log or send a message.
 */
#include "bridge/DesktopHost.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "bridge/HostClasses.h"
#include "player/EngineLog.h"
#include "player/Mutex.h"
#include "player/host/HostBridge.h"

namespace OrvelHot {

namespace {

using player::HostArg;
using player::HostBytes;
using player::HostValue;
using Args = std::span<const HostValue>;

// State shared by the handlers and the public functions. All fields but pickedImage are written by
// host calls; pickedImage is an input, set from outside and read by the chooser.
struct Record {
  player::Mutex mutex;
  std::optional<HostBytes> clipboard GUARDED_BY(mutex);
  std::vector<DesktopHostRecord::Share> shares GUARDED_BY(mutex);
  std::vector<std::string> trackerEvents GUARDED_BY(mutex);
  bool loginSdkDebug GUARDED_BY(mutex) = false;
  std::optional<std::string> pickedImage GUARDED_BY(mutex);
};

// The record is built on first use, and C++ makes that initialization thread-safe, so handlers
// need no set-up call before them.
Record& GetRecord() {
  static Record record;
  return record;
}

void Note(const std::string& line) {
  player::EngineLog::Info("desktop host: " + line);
}

HostValue GetDeviceID(Args) {
  // A desktop keeps no device id of its own; the caller makes and stores one.
  return std::string();
}

HostValue GetCountry(Args) {
  const char* lang = std::getenv("LANG");
  // An unset LANG is treated as an empty locale, which has no region and so ends in the exception
  // below.
  std::optional<std::string> country = CountryFromLocale(lang ? lang : "");
  if (!country) throw std::runtime_error("LANG names no region");
  return *country;
}

HostValue CheckNotificationPermission(Args) {
  Note("notification permission: nothing to ask on the desktop");
  return {};
}

// The last argument is the one whose type varies: with a count of 4, indexes 0 to 2 are read as
// text and 3 as an int; with a count of 2, both are text. Reading comes before recording, so a
// call whose arguments make HostArg throw leaves no event behind. Only the method name is kept,
// not the values.
HostValue TrackerEvent(const char* method, Args args, std::size_t argumentCount) {
  // The arguments are read to check the call's shape; conversions go nowhere on the desktop.
  for (std::size_t i = 0; i + 1 < argumentCount; ++i) HostArg<std::string>(args, i);
  if (argumentCount == 4) {
    HostArg<int>(args, 3);
  } else {
    HostArg<std::string>(args, argumentCount - 1);
  }
  Record& r = GetRecord();
  {
    player::MutexLock lock(r.mutex);
    r.trackerEvents.emplace_back(method);
  }
  Note(std::string("tracker ") + method + " recorded, not sent");
  return {};
}

// Reads the leading text arguments, logs a warning and returns an empty value. No message is sent
// back, so a caller that waits for a login or verification result gets none from here.
HostValue NoDesktopCounterpart(const char* what, Args args, std::size_t textCount) {
  for (std::size_t i = 0; i < textCount; ++i) HostArg<std::string>(args, i);
  player::EngineLog::Warning(std::string("desktop host: ") + what +
                             " is not available on the desktop; no answer");
  return {};
}

HostValue GetLocalImagePath(Args args) {
  const std::string objectName = HostArg<std::string>(args, 0);
  const std::string methodName = HostArg<std::string>(args, 1);
  HostArg<std::string>(args, 2);
  // The path is copied under the lock and used after it is released, so the message below is sent
  // without holding the mutex. An unset path and an empty one give the same answer.
  std::optional<std::string> picked;
  {
    Record& r = GetRecord();
    player::MutexLock lock(r.mutex);
    picked = r.pickedImage;
  }
  // Nothing to pick from on the desktop: the chooser is cancelled (an empty path).
  const std::string answer = picked.value_or(std::string());
  Note(answer.empty() ? "picture chooser: nothing picked" : "picture chooser answers " + answer);
  // The answer comes later, as a message, as from the real chooser.
  player::HostBridge::SendMessage(objectName, methodName, answer);
  return {};
}

HostValue SetClipboardContent(Args args) {
  HostBytes bytes = HostArg<HostBytes>(args, 0);
  // The size is taken before the move, since the log line needs it once the bytes have gone into
  // the record.
  const std::size_t size = bytes.size();
  Record& r = GetRecord();
  {
    player::MutexLock lock(r.mutex);
    r.clipboard = std::move(bytes);
  }
  Note("clipboard set (" + std::to_string(size) + " bytes)");
  return {};
}

HostValue ShareContent(Args args) {
  // Either part may be absent. Both are read before the lock is taken, so an exception while
  // reading adds no share.
  DesktopHostRecord::Share share{HostArg<std::optional<HostBytes>>(args, 0),
                                 HostArg<std::optional<HostBytes>>(args, 1)};
  Record& r = GetRecord();
  {
    player::MutexLock lock(r.mutex);
    r.shares.push_back(std::move(share));
  }
  Note("share recorded");
  return {};
}

HostValue SetLoginSdkDebug(Args args) {
  bool debug = HostArg<bool>(args, 0);
  Record& r = GetRecord();
  {
    player::MutexLock lock(r.mutex);
    r.loginSdkDebug = debug;
  }
  Note(std::string("login SDK debug ") + (debug ? "on" : "off"));
  return {};
}

void Register(const char* className, const char* methodName, player::HostMethod method) {
  player::HostBridge::RegisterMethod(className, methodName, std::move(method));
}

}  // namespace

// Takes the region after the first underscore and accepts two letters, returned in upper case, or
// three digits. "pt_br.UTF-8" gives "BR" and "es_419" gives "419". "C" has no underscore and
// "zh_Hant_TW" leaves "Hant_TW", so both give no country.
std::optional<std::string> CountryFromLocale(std::string_view locale) {
  const std::size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  std::string_view region = locale.substr(underscore + 1);
  // Cuts off an encoding or modifier, as in "RS@latin". Without either, find_first_of returns npos
  // and the whole rest is kept.
  region = region.substr(0, region.find_first_of(".@"));
  // Plain ASCII ranges keep the test independent of the C locale.
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (region.size() == 2 && isLetter(region[0]) && isLetter(region[1])) {
    std::string country;
    // toupper needs a value in the unsigned char range, hence the inner cast.
    for (char c : region) country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return country;
  }
  if (region.size() == 3 && isDigit(region[0]) && isDigit(region[1]) && isDigit(region[2])) {
    return std::string(region);
  }
  return std::nullopt;
}

// Handlers are registered per pair of class and method, so a method offered by two classes is
// registered twice with the same function. The counts given to the shared handlers must match each
// call's argument list, as they decide which indexes are read.
void RegisterDesktopHost() {
  using C = HostClasses;
  using M = HostMethods;
  Register(C::DeviceUtils, M::GetDeviceID, GetDeviceID);
  Register(C::UvuduzOdori, M::GetDeviceID, GetDeviceID);
  Register(C::DeviceUtils, M::GetCountry, GetCountry);
  Register(C::DeviceBridge, M::IsEmulator, [](Args) -> HostValue { return 0; });
  // The same "not an emulator" answer, in the text form this query gives.
  Register(C::DeviceBridge, M::IsEmulator2, [](Args args) -> HostValue {
    HostArg<std::string>(args, 0);
    return std::string("0");
  });
  Register(C::GoogleBridge, M::GetGoogleShopCountryCode, [](Args) -> HostValue { return std::string(); });
  Register(C::GoogleBridge, M::GetDeepLinkPath, [](Args) -> HostValue { return std::string(); });
  Register(C::GoogleBridge, M::checkNotifactionPermission, CheckNotificationPermission);
  Register(C::UrevorIzuzov, M::checkNotifactionPermission, CheckNotificationPermission);
  Register(C::NotificationBridge, M::isNotificationOpen, [](Args) -> HostValue { return false; });
  Register(C::GoogleAdWordsTracker, M::sendEventConversion,
           [](Args args) { return TrackerEvent(M::sendEventConversion, args, 4); });
  Register(C::GoogleAdWordsTracker, M::sendRemarketConversion,
           [](Args args) { return TrackerEvent(M::sendRemarketConversion, args, 2); });
  Register(C::ImageBridge, M::getLocalImagePath, GetLocalImagePath);
  Register(C::ImageBridge, M::scanFile, [](Args args) -> HostValue {
    HostArg<std::string>(args, 0);
    Note("scanFile: the desktop has no media store to index");
    return {};
  });
  Register(C::Utility, M::setClipboardContent, SetClipboardContent);
  Register(C::Utility, M::shareContent, ShareContent);
  Register(C::VKBridge, M::setDebug, SetLoginSdkDebug);
  Register(C::VKBridge, M::initSDK,
           [](Args args) { return NoDesktopCounterpart("the social login", args, 2); });
  Register(C::VKBridge, M::initSDK2,
           [](Args args) { return NoDesktopCounterpart("the social login", args, 2); });
  Register(C::VKBridge, M::logout, [](Args) -> HostValue {
    Note("logout: nobody is logged in on the desktop");
    return {};
  });
  Register(C::JYNBridge, M::openVerify,
           [](Args args) { return NoDesktopCounterpart("the partner verification", args, 5); });
}

// The path stays in force for later chooser calls until it is set again; std::nullopt makes the
// chooser answer as cancelled.
void SetDesktopPickedImage(std::optional<std::string> path) {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  r.pickedImage = std::move(path);
}

// The getters return copies made under the lock, so a result stays valid and unchanged while
// further host calls alter the record.
std::optional<HostBytes> DesktopHostRecord::Clipboard() {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  return r.clipboard;
}

std::vector<DesktopHostRecord::Share> DesktopHostRecord::Shares() {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  return r.shares;
}

std::vector<std::string> DesktopHostRecord::TrackerEvents() {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  return r.trackerEvents;
}

bool DesktopHostRecord::LoginSdkDebug() {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  return r.loginSdkDebug;
}

// Resets what host calls have recorded, under one lock so that no reader sees it half cleared. The
// picked image is kept, being a setting rather than a recorded call.
void DesktopHostRecord::Clear() {
  Record& r = GetRecord();
  player::MutexLock lock(r.mutex);
  r.clipboard.reset();
  r.shares.clear();
  r.trackerEvents.clear();
  r.loginSdkDebug = false;
}

}  // namespace OrvelHot
