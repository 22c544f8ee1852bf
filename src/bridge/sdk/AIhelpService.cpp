#include "bridge/sdk/AIhelpService.h"

#include "player/EngineLog.h"

void DesktopSupportSdk::ShowAllFaqSections(const FaqRequest& request) {
  _requests.push_back(request);
  player::EngineLog::Info("support: FAQ screen requested (uid \"" + request.playerUid + "\")");
}

AIhelpService& AIhelpService::Instance() {
  static AIhelpService service;
  return service;
}

AIhelpService::AIhelpService() : _sdk(std::make_shared<DesktopSupportSdk>()) {}

void AIhelpService::UpdateUserInfo(const std::string& playerName, const std::string& playerUid,
                                   const std::string& serverId, const std::string& tagString) {
  _user = {playerName, playerUid, serverId, tagString};
}

void AIhelpService::ShowFAQs(const std::string& playerName, const std::string& playerUid,
                             const std::string& serverId, const std::string& tagString,
                             const std::string& /*showContactButtonFlag*/,
                             const std::string& /*showConversationFlag*/) {
  UpdateUserInfo(playerName, playerUid, serverId, tagString);
  _sdk->ShowAllFaqSections(_user);
}
