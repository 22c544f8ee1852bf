#pragma once
// The customer-support service: the game's one way to the support SDK (SupportSdk; the desktop
// SDK unless another is set). It fixes the FAQ screen's options and the user record's CRM
// setting, maps the game's language numbers to the SDK's codes, and keeps the SDK's
// initialisation flag and unread count. The tenant's keys come from the build configuration
// (secrets "supportAppKey", "supportDomain", "supportAndroidAppId"; "supportIosAppId" is not
// used here) and are never logged. Whatever the SDK throws reaches the caller. A singleton for
// the process; main thread only.
#include <functional>
#include <memory>
#include <string>

#include "bridge/Callback.h"
#include "bridge/sdk/SupportSdk.h"

class AIhelpService {
 public:
  static constexpr const char* APP_KEY_SETTING = "supportAppKey";
  static constexpr const char* DOMAIN_SETTING = "supportDomain";
  static constexpr const char* ANDROID_APP_ID_SETTING = "supportAndroidAppId";
  static constexpr const char* IOS_APP_ID_SETTING = "supportIosAppId";

  static AIhelpService& Instance();
  void SetSdk(std::shared_ptr<SupportSdk> sdk) { _sdk = std::move(sdk); }
  SupportSdk& Sdk() { return *_sdk; }

  // Keeps the callback, registers InitCallback with the SDK first, then initialises the SDK with
  // the tenant's keys and `language` (a support code). A missing key throws
  // player::ConfigurationError naming it.
  void Initialize(OrvelHot::Callback<> callback, const std::string& language);
  // The SDK's "initialised" handler.
  void InitCallback();
  void postInitSetting() {}
  // Sends the user record, then opens the screen of all FAQ sections: conversation entry always,
  // bot support, the human-support button always on the bot page. The two flags are not used.
  void ShowFAQs(const std::string& playerName, const std::string& playerUid, const std::string& serverId,
                const std::string& tagString, const std::string& showContactButtonFlag,
                const std::string& showConversationFlag);
  // The user record, CRM synchronisation off.
  void UpdateUserInfo(const std::string& playerName, const std::string& playerUid,
                      const std::string& serverId, const std::string& tagString);
  void SetSDKLanguage(const std::string& lang);
  void CheckUnreadMessage();
  void OnMessageCountArrivedCallback(int msgCount) { unReadCount = msgCount; }
  int GetUnReadCount() const { return unReadCount; }
  bool IsInit() const { return isInit; }
  std::string GetVersion();

  // The support code of a language number (the numbering of DeviceFacts' SystemLanguage): the
  // first row that matches, "en" for a number without a row.
  static std::string GetAIHelpLanguage(int language);

  // Back to the state at start, with the desktop SDK (tests).
  void Reset();

 private:
  AIhelpService();
  std::shared_ptr<SupportSdk> _sdk;
  int unReadCount = 0;
  bool isInit = false;
  OrvelHot::Callback<> mCallback;
};

// The analytics surface of another vendor; inert on this platform.
class TalkingDataHelper {
 public:
  static void OnRegister(const std::string& /*userId*/) {}
  static void OnLogin(const std::string& /*userId*/) {}
  static void OnPlay(const std::string& /*userId*/, const std::string& /*orderId*/, double /*amount*/,
                     const std::string& /*currency*/, const std::string& /*payType*/) {}
  static void TalkingData_OnCustEvent1() {}
  static void TalkingData_OnCustEvent2() {}
  static void TalkingData_OnCustEvent3() {}
  static void TalkingData_OnCustEvent4() {}
  static void TalkingData_OnCustEvent5() {}
  static void TalkingData_OnCustEvent6() {}
  static void TalkingData_OnCustEvent7() {}
  static void TalkingData_OnCustEvent8() {}
  static void TalkingData_OnCustEvent9() {}
  static void TalkingData_OnCustEvent10() {}
};
