#pragma once
// The support SDK of the desktop: it keeps what it is asked (for tests and the desktop player),
// writes what it shows through Logger (visible with the player's --verbose; never a tenant
// value) and answers as the real SDK would, a frame later on the main thread: initialised, and
// no unread messages. It has no screen: the FAQ request is recorded. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "bridge/sdk/SupportSdk.h"

class DesktopSupportSdk final : public SupportSdk {
 public:
  // What one FAQ screen was opened with: the user record then in force and the options.
  struct FaqRequest {
    UserConfig user;
    FaqConfig config;
  };
  static constexpr const char* VERSION = "desktop-1";

  void SetOnInitializedCallback(std::function<void()> handler) override;
  void Initialize(const InitConfig& config) override;
  void UpdateUserInfo(const UserConfig& user) override;
  void ShowAllFaqSections(const FaqConfig& config) override;
  void UpdateSDKLanguage(const std::string& language) override;
  void StartUnreadMessageCountPolling(std::function<void(int)> handler) override;
  std::string GetSDKVersion() override { return VERSION; }

  const std::vector<FaqRequest>& Requests() const { return _requests; }
  int Initializations() const { return _initializations; }
  const std::string& Language() const { return _language; }
  const UserConfig& User() const { return _user; }

 private:
  std::function<void()> _onInitialized;
  std::vector<FaqRequest> _requests;
  UserConfig _user;
  std::string _language;
  int _initializations = 0;
};
