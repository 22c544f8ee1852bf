// The service wrappers: the support language table, the support SDK's initialisation answered a
// frame later with the tenant's keys kept out of every log line, the FAQ screen's fixed options,
// the unread count; the social login's debug switch, its host calls and its answer reaching the
// bridge's login-finish slot.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/BridgeWorld.h"
#include "bridge/HostClasses.h"
#include "bridge/sdk/AIhelpService.h"
#include "bridge/sdk/DesktopSupportSdk.h"
#include "bridge/sdk/VKHelper.h"
#include "data/util/Logger.h"
#include "player/BuildConfiguration.h"

using OrvelHot::HostClasses;
using OrvelHot::HostMethods;

namespace {

// Drives the support and login wrappers through their public calls and checks what reaches the
// SDK, the host, the log and the callbacks. The support tests hand a desktop or hand-written SDK
// to one shared service instance, so the fixture resets that instance and the build configuration
// around each test. Engine frames are run by hand, which lets a test look at the state before and
// after a delayed answer. The login tests register host methods on the world, then compare the
// recorded calls and numbered log lines.
const char* const kAppKey = "tenantx_app_0123456789abcdef0123456789abcdef";
const char* const kDomain = "tenantx.support.example.invalid";
const char* const kAppId = "tenantx_platform_6f1c2d3e-4b5a-4697-8a1b-2c3d4e5f6a7b";

struct ServiceSdkTest : ::testing::Test {
  void SetUp() override {
    // The service instance outlives a test, so it is reset here as well as in TearDown; otherwise
    // an SDK or init state from an earlier test could carry over.
    AIhelpService::Instance().Reset();
    player::BuildConfiguration::LoadFromText(std::string("{\"supportAppKey\":\"") + kAppKey +
                                             "\",\"supportDomain\":\"" + kDomain +
                                             "\",\"supportAndroidAppId\":\"" + kAppId + "\"}");
    // The flag is static and shared with other tests, so its old value is kept for TearDown to put
    // back.
    _debug = Logger::DEBUG;
    Logger::DEBUG = true;  // everything the wrappers could write, written
  }
  void TearDown() override {
    Logger::DEBUG = _debug;
    AIhelpService::Instance().Reset();
    player::BuildConfiguration::Reset();
  }
  bool _debug = false;
  bridgetest::BridgeWorld world;
};

TEST(SupportLanguageTest, NumbersMapToTheirCodesFirstMatchAndEnglishOtherwise) {
  // Several numbers may share a code, as 6 and 40 do, and -1 shows that a number below the range
  // gives English instead of failing.
  const std::vector<std::pair<int, std::string>> cases = {
      {6, "zh_CN"}, {40, "zh_CN"}, {41, "zh_TW"}, {17, "iw"}, {13, "en"}, {43, "en"}, {-1, "en"},
      {1, "ar"},    {10, "en"},    {22, "ja"},    {27, "pl"}, {30, "ru"}, {39, "vi"},
  };
  for (const auto& [number, code] : cases)
    EXPECT_EQ(AIhelpService::GetAIHelpLanguage(number), code) << number;
}

TEST_F(ServiceSdkTest, InitializationIsAnsweredAFrameLaterAndNoTenantValueIsLogged) {
  auto sdk = std::make_shared<DesktopSupportSdk>();
  AIhelpService& service = AIhelpService::Instance();
  service.SetSdk(sdk);
  int called = 0;
  service.Initialize([&] { ++called; }, "de");
  EXPECT_EQ(sdk->Initializations(), 1);
  EXPECT_EQ(sdk->Language(), "de");
  // Checked before any frame runs: an SDK answer delivered inside Initialize would already have
  // set the flag and raised the count to 1.
  EXPECT_FALSE(service.IsInit());
  EXPECT_EQ(called, 0);
  world.engine.RunFrame();
  EXPECT_TRUE(service.IsInit());
  EXPECT_EQ(called, 1);

  service.ShowFAQs("name", "uid-9", "3", "vip", "flag1", "flag2");
  service.CheckUnreadMessage();
  world.engine.RunFrame();
  EXPECT_EQ(service.GetUnReadCount(), 0);
  EXPECT_EQ(service.GetVersion(), DesktopSupportSdk::VERSION);
  // Without this the loop below could pass on an empty log; it proves that the FAQ call, which was
  // given user data, did write something.
  ASSERT_FALSE(world.LogLines("support: FAQ screen").empty());
  // All three configured values contain "tenantx", so one search per line catches the key, the
  // domain and the app id, even when only a part holding that text is printed.
  for (const std::string& line : world.LogLines()) {
    EXPECT_EQ(line.find("tenantx"), std::string::npos) << line;
  }
}

TEST_F(ServiceSdkTest, TheInitHandlerIsRegisteredBeforeTheSdkStartsAndKeysComeFromTheConfiguration) {
  // An SDK that answers inside Initialize: the handler must be there already.
  struct EagerSdk final : SupportSdk {
    std::function<void()> handler;
    InitConfig config;
    void SetOnInitializedCallback(std::function<void()> h) override { handler = std::move(h); }
    void Initialize(const InitConfig& c) override {
      config = c;
      // If the service registered its handler only after Initialize, this would still be empty,
      // nothing would be called and the IsInit check below would fail.
      if (handler) handler();
    }
    void UpdateUserInfo(const UserConfig&) override {}
    void ShowAllFaqSections(const FaqConfig&) override {}
    void UpdateSDKLanguage(const std::string&) override {}
    // Answers within the call, so the count of 4 is expected below without running a frame.
    void StartUnreadMessageCountPolling(std::function<void(int)> h) override { h(4); }
    std::string GetSDKVersion() override { return "9"; }
  };
  auto sdk = std::make_shared<EagerSdk>();
  AIhelpService& service = AIhelpService::Instance();
  service.SetSdk(sdk);
  // A null callback is allowed: the service must still become initialised when the SDK answers.
  service.Initialize(nullptr, "en");
  EXPECT_TRUE(service.IsInit());
  EXPECT_EQ(sdk->config.appKey, kAppKey);
  EXPECT_EQ(sdk->config.domain, kDomain);
  EXPECT_EQ(sdk->config.appId, kAppId);
  service.CheckUnreadMessage();
  EXPECT_EQ(service.GetUnReadCount(), 4);

  // The earlier successful start doesn't excuse missing settings: with an empty configuration a
  // second Initialize throws.
  player::BuildConfiguration::LoadFromText("{}");
  EXPECT_THROW(service.Initialize(nullptr, "en"), player::ConfigurationError);
}

TEST_F(ServiceSdkTest, TheFaqScreenOpensWithItsFixedOptionsAndTheUserRecordWithoutCrmSync) {
  auto sdk = std::make_shared<DesktopSupportSdk>();
  AIhelpService::Instance().SetSdk(sdk);
  AIhelpService::Instance().ShowFAQs("Ann", "uid-1", "12", "tag", "1", "");
  AIhelpService::Instance().ShowFAQs("", "", "", "", "", "");  // the launcher's contact button
  // Stops the test here if a request is missing, since the entries are indexed below.
  ASSERT_EQ(sdk->Requests().size(), 2u);
  const auto& first = sdk->Requests()[0];
  EXPECT_EQ(first.user.userId, "uid-1");
  EXPECT_EQ(first.user.userName, "Ann");
  EXPECT_EQ(first.user.serverId, "12");
  EXPECT_EQ(first.user.userTags, "tag");
  EXPECT_FALSE(first.user.syncCrmUserInfo);
  EXPECT_EQ(first.config.conversationMoment, 1002);
  EXPECT_EQ(first.config.conversationIntent, 1);
  EXPECT_TRUE(first.config.alwaysShowHumanSupportButtonInBotPage);
  EXPECT_EQ(sdk->Requests()[1].user.userId, "");
}

TEST_F(ServiceSdkTest, TheLoginDebugSwitchCallsTheHostOnlyOnAChangeAndKeepsNothingWhenItThrows) {
  int setDebugCalls = 0;
  bool fail = false;
  world.Host(HostClasses::VKBridge, HostMethods::setDebug,
             [&](std::span<const player::HostValue>) -> player::HostValue {
               // Counted before the throw, so a failed call is included in the total.
               ++setDebugCalls;
               if (fail) throw std::runtime_error("sdk");
               return {};
             });
  VKHelper& vk = VKHelper::Instance();
  std::vector<int> callsPerStep;
  // The flag starts false, so the steps give 0 calls (no change), 1 call (false to true) and 0
  // calls (already true).
  for (bool value : {false, true, true}) {
    const int before = setDebugCalls;
    vk.SetEnableLog(value);
    callsPerStep.push_back(setDebugCalls - before);
  }
  EXPECT_EQ(callsPerStep, (std::vector<int>{0, 1, 0}));
  fail = true;
  // The host's runtime_error reaches the caller as a HostError.
  EXPECT_THROW(vk.SetEnableLog(false), player::HostError);
  fail = false;
  vk.SetEnableLog(false);  // the failed change was not stored, so this one calls again
  // One call from the loop, one that threw and one from the repeat make 3.
  EXPECT_EQ(setDebugCalls, 3);
  // By step the lines are 1; 1 2 3 4; 1; 1 2; 1 2 3 4. An unchanged value stops after 1, and the
  // throwing call stops after 2, so the host is called between 2 and 3.
  EXPECT_EQ(
      world.LogLines("VKHelper.EnableLog"),
      (std::vector<std::string>{"VKHelper.EnableLog 1", "VKHelper.EnableLog 1", "VKHelper.EnableLog 2",
                                "VKHelper.EnableLog 3", "VKHelper.EnableLog 4", "VKHelper.EnableLog 1",
                                "VKHelper.EnableLog 1", "VKHelper.EnableLog 2", "VKHelper.EnableLog 1",
                                "VKHelper.EnableLog 2", "VKHelper.EnableLog 3", "VKHelper.EnableLog 4"}));
}

TEST_F(ServiceSdkTest, ALoginAnswerReachesTheLoginFinishSlotAcrossSceneLoads) {
  world.Host(HostClasses::VKBridge, HostMethods::initSDK);
  world.Host(HostClasses::VKBridge, HostMethods::initSDK2);
  world.Host(HostClasses::VKBridge, HostMethods::logout);
  std::vector<std::string> finished;
  GlobalBridge::SNC_VKLoginFinish = [&](const std::string& id) { finished.push_back(id); };

  VKHelper::Instance().Login();
  VKHelper::Instance().Login2();
  VKHelper::Instance().Logout();
  // Three accesses: the first logs 1 to 3 and the next two stop at 2, so the test needs to begin
  // with no helper instance present.
  EXPECT_EQ(world.LogLines("VKHelper.Instance"),
            (std::vector<std::string>{"VKHelper.Instance 1", "VKHelper.Instance 2", "VKHelper.Instance 3",
                                      "VKHelper.Instance 1", "VKHelper.Instance 2", "VKHelper.Instance 1",
                                      "VKHelper.Instance 2"}));
  // Login and Login2 write the same three lines, and Logout adds none under this name.
  EXPECT_EQ(world.LogLines("VKHelper.Login"),
            (std::vector<std::string>{"VKHelper.Login 1", "VKHelper.Login 2", "VKHelper.Login 3",
                                      "VKHelper.Login 1", "VKHelper.Login 2", "VKHelper.Login 3"}));
  ASSERT_EQ(world.calls.size(), 3u);
  // These arguments are the object and method names the host answers to, the same pair SendMessage
  // uses below; renaming either side alone would lose the answer.
  EXPECT_EQ(world.calls[0].args, (player::HostArgs{std::string("VKHelper"), std::string("LoginResult")}));
  EXPECT_EQ(world.calls[1].methodName, "initSDK2");
  EXPECT_TRUE(world.calls[2].args.empty());

  // Clears the scene and runs a frame before the answer comes, so the helper must outlive the
  // scene in which the login began.
  world.engine.Engine().DestroySceneObjects();
  world.engine.RunFrame();
  player::HostBridge::SendMessage("VKHelper", "LoginResult", "vk-user-77");
  world.engine.RunFrames(2);
  // Comparing the whole list also proves that the id arrives exactly once.
  EXPECT_EQ(finished, std::vector<std::string>{"vk-user-77"});
  EXPECT_EQ(world.LogLines("VKHelper.LoginResult"), std::vector<std::string>{"VKHelper.LoginResult 1"});
}

}  // namespace
