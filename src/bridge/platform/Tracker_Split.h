#pragma once
// The platform half of the script layer's tracker: advertising conversions through the host.
// Main thread only.
#include <string>

class Tracker_Split {
 public:
  static constexpr const char* ADWORKS_JAVA_CLASS = "dir.uvovuravar.googleplatform.GoogleAdWordsTracker";

  // Host errors (player::HostError) reach the caller.
  static void PostAdwroksEventConversion(const std::string& convId, const std::string& eventlable,
                                         const std::string& eventVal, bool repeat);
  static void PostAdworkdsRemarketConversion(const std::string& convId, const std::string& extData);
  static void PostSkaConversionValue(int /*value*/) {}
  static void PostRegisterAppForAdNetworkAttribution() {}
};

// Ad-network attribution of another platform; nothing to do here.
class SKAdNetworkHelper {
 public:
  static void UpdateConversionValue(int /*value*/) {}
  static void RegisterAppForAdNetworkAttribution() {}
  static bool IOSOver14() { return false; }
};
