/*
 * Puts one process-wide service in front of a support SDK object. Initialize stores the caller's
 * callback, hooks InitCallback into the SDK and then starts it with keys from the build
 * configuration. When the SDK reports back, InitCallback marks the service ready and tells the
 * caller. The other calls pass straight to the SDK and do not check isInit.
 */
#include "bridge/sdk/AIhelpService.h"

#include <utility>

#include "bridge/sdk/DesktopSupportSdk.h"
#include "player/BuildConfiguration.h"

namespace {

struct LanguageRow {
  int number;
  const char* code;
};
// In this order; the first match wins.
constexpr LanguageRow kLanguages[] = {
    {40, "zh_CN"}, {6, "zh_CN"}, {22, "ja"}, {23, "ko"}, {10, "en"},    {1, "ar"},  {9, "nl"},
    {15, "de"},    {30, "ru"},   {14, "fr"}, {34, "es"}, {41, "zh_TW"}, {20, "id"}, {36, "th"},
    {28, "pt"},    {39, "vi"},   {21, "it"}, {37, "tr"}, {35, "sv"},    {17, "iw"}, {27, "pl"},
};

}  // namespace

AIhelpService& AIhelpService::Instance() {
  static AIhelpService service;
  return service;
}

AIhelpService::AIhelpService() : _sdk(std::make_shared<DesktopSupportSdk>()) {}

void AIhelpService::Initialize(OrvelHot::Callback<> callback, const std::string& language) {
  mCallback = std::move(callback);
  // Registered before the SDK is started, so a report made during Initialize is not missed. The
  // captured pointer stays good because the instance lives for the process.
  _sdk->SetOnInitializedCallback([this] { InitCallback(); });
  SupportSdk::InitConfig config;
  config.appKey = player::BuildConfiguration::GetSecret(APP_KEY_SETTING);
  config.domain = player::BuildConfiguration::GetSecret(DOMAIN_SETTING);
  config.appId = player::BuildConfiguration::GetSecret(ANDROID_APP_ID_SETTING);
  config.language = language;
  _sdk->Initialize(config);
}

void AIhelpService::InitCallback() {
  isInit = true;
  // A copy, so the callback may call Initialize or Reset, which overwrite the field, while it
  // runs.
  const OrvelHot::Callback<> callback = mCallback;
  if (callback) callback();
}

void AIhelpService::ShowFAQs(const std::string& playerName, const std::string& playerUid,
                             const std::string& serverId, const std::string& tagString,
                             const std::string& /*showContactButtonFlag*/,
                             const std::string& /*showConversationFlag*/) {
  // The player's data goes first, so the SDK has it when the page opens.
  UpdateUserInfo(playerName, playerUid, serverId, tagString);
  _sdk->ShowAllFaqSections(SupportSdk::FaqConfig{});
}

void AIhelpService::UpdateUserInfo(const std::string& playerName, const std::string& playerUid,
                                   const std::string& serverId, const std::string& tagString) {
  SupportSdk::UserConfig user;
  user.userId = playerUid;
  user.userName = playerName;
  user.serverId = serverId;
  user.userTags = tagString;
  user.syncCrmUserInfo = false;
  _sdk->UpdateUserInfo(user);
}

void AIhelpService::SetSDKLanguage(const std::string& lang) {
  _sdk->UpdateSDKLanguage(lang);
}

void AIhelpService::CheckUnreadMessage() {
  _sdk->StartUnreadMessageCountPolling([this](int count) { OnMessageCountArrivedCallback(count); });
}

std::string AIhelpService::GetVersion() {
  return _sdk->GetSDKVersion();
}

// Searches the table from the top: 6 and 40 both give "zh_CN", 41 gives "zh_TW", and a number
// without a row, such as 0, gives "en".
std::string AIhelpService::GetAIHelpLanguage(int language) {
  for (const LanguageRow& row : kLanguages)
    if (row.number == language) return row.code;
  return "en";
}

void AIhelpService::Reset() {
  // The hook set by Initialize belonged to the old object, so Initialize must run again after
  // this.
  _sdk = std::make_shared<DesktopSupportSdk>();
  unReadCount = 0;
  isInit = false;
  mCallback = nullptr;
}
