#pragma once
// The customer-support service as the launcher uses it: the FAQ screen. The service itself sits
// behind SupportSdk; the desktop stand-in records each request and writes one log line.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

class SupportSdk {
 public:
  struct FaqRequest {
    std::string playerName, playerUid, serverId, tagString;
  };
  virtual ~SupportSdk() = default;
  virtual void ShowAllFaqSections(const FaqRequest& request) = 0;
};

// Desktop stand-in: keeps the requests for tests and the desktop player, logs one line each.
class DesktopSupportSdk final : public SupportSdk {
 public:
  void ShowAllFaqSections(const FaqRequest& request) override;
  const std::vector<FaqRequest>& Requests() const { return _requests; }

 private:
  std::vector<FaqRequest> _requests;
};

class AIhelpService {
 public:
  static AIhelpService& Instance();
  // The SDK behind the service (the desktop stand-in unless another is set).
  void SetSdk(std::shared_ptr<SupportSdk> sdk) { _sdk = std::move(sdk); }
  SupportSdk& Sdk() { return *_sdk; }

  void UpdateUserInfo(const std::string& playerName, const std::string& playerUid,
                      const std::string& serverId, const std::string& tagString);
  // Opens the FAQ screen for the player; the two flags are not used.
  void ShowFAQs(const std::string& playerName, const std::string& playerUid, const std::string& serverId,
                const std::string& tagString, const std::string& showContactButtonFlag,
                const std::string& showConversationFlag);

 private:
  AIhelpService();
  std::shared_ptr<SupportSdk> _sdk;
  SupportSdk::FaqRequest _user;
};
