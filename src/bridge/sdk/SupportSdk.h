#pragma once
// The customer-support SDK as the support wrapper drives it: initialisation with the tenant's
// keys, the FAQ screen, the user record, the language, unread-message polling and the version.
// The SDK calls its handlers on the main thread. The tenant's app key, domain and app id are
// configuration secrets: an SDK never writes them to a log. Main thread only.
#include <functional>
#include <string>

class SupportSdk {
 public:
  struct InitConfig {
    std::string appKey;  // secret
    std::string domain;  // secret
    std::string appId;   // secret
    std::string language;
  };
  // The SDK's moments at which the conversation entry shows, and its conversation intents.
  static constexpr int CONVERSATION_MOMENT_ALWAYS = 1002;
  static constexpr int CONVERSATION_INTENT_BOT_SUPPORT = 1;
  struct FaqConfig {
    int conversationMoment = CONVERSATION_MOMENT_ALWAYS;
    int conversationIntent = CONVERSATION_INTENT_BOT_SUPPORT;
    bool alwaysShowHumanSupportButtonInBotPage = true;
  };
  struct UserConfig {
    std::string userId, userName, serverId, userTags;
    bool syncCrmUserInfo = false;
  };

  virtual ~SupportSdk() = default;
  // The handler called once the SDK is initialised.
  virtual void SetOnInitializedCallback(std::function<void()> handler) = 0;
  virtual void Initialize(const InitConfig& config) = 0;
  virtual void UpdateUserInfo(const UserConfig& user) = 0;
  virtual void ShowAllFaqSections(const FaqConfig& config) = 0;
  virtual void UpdateSDKLanguage(const std::string& language) = 0;
  // Starts polling; the handler gets each count the SDK reports.
  virtual void StartUnreadMessageCountPolling(std::function<void(int)> handler) = 0;
  virtual std::string GetSDKVersion() = 0;
};
