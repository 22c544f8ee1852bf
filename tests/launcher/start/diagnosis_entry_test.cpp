// The launcher's diagnosis entry: the whole start-up routine against a loopback SSO server (HTTPS)
// and CDN shows the entry button (context Hybrid) once loading is done, while the scene entry still
// waits (here on an initial bundle the package lacks); a second start in the same process goes
// straight to scene entry and shows no entry.
#include <gtest/gtest.h>

#include "launcher/config/GameConfigDefine.h"
#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/LauncherFixture.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "player/net/WebRequest.h"

namespace launchertest {
namespace {

using OrvelHybrid::HybridNetTestUtility;
using OrvelHybrid::HybridUI_NetTestPanel;

struct DiagnosisEntryTest : LauncherTest {
  FakeCdn cdn{kHybridId};
  HandOverLog handOvers;
  testsupport::LoopbackHttpServer server;  // the SSO server (HTTPS, the shared test certificate)

  void SetUp() override {
    LauncherTest::SetUp();
    handOvers.Install();
    player::DeviceFacts::Current().internetReachability =
        player::NetworkReachability::ReachableViaLocalAreaNetwork;
    server.Post("/api2/ssoGetIp", [](const testsupport::RecordedRequest&) {
      return testsupport::Reply::Text(R"({"action":0,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})");
    });
    const std::string answer =
        R"({"action":0,"succ":true,"err":0,"err_t":0,"bd_url_list":[")" + cdn.BaseUrl() + R"("],"l_bg":0})";
    server.Get("/api2/ssoGetCBundleUrl",
               [answer](const testsupport::RecordedRequest&) { return testsupport::Reply::Text(answer); });
    nlohmann::json config = player::BuildConfiguration::Json();
    config["ssoBaseUrls"] = nlohmann::json::array({server.Url("/api2/")});
    player::BuildConfiguration::LoadFromText(config.dump());
    GameConfigDefine::Reload();
  }
  void TearDown() override {
    HybridNetTestUtility::HideNetTestBtn();
    OrvelHybrid::HybridSceneChanger::ClearInstance();
    test.RunFrame();
    OrvelHot::SSOTester::SSOTesterHttpWebRequest::Clear();
    HybridStart::_loadFinished = false;
    LauncherTest::TearDown();
  }
};

TEST_F(DiagnosisEntryTest, TheEntryShowsOnceLoadingIsDoneAndNotOnASecondStart) {
  const Version v1 = MakeVersion({Filler(300, 1)}, {Filler(1000, 2)});
  InstallPackage(v1);
  cdn.Put("m", v1.storedManifest);  // nothing to update
  ASSERT_FALSE(HybridUI_NetTestPanel::Shown());

  const std::uint64_t startup = launcher->StartRoutine(launcher->HybridStartup());
  ASSERT_TRUE(test.RunUntil([&] { return HybridUI_NetTestPanel::Shown(); }, 120));
  EXPECT_TRUE(HybridStart::_loadFinished);
  EXPECT_FALSE(launcher->IsRoutineRunning(startup));
  EXPECT_EQ(handOvers.calls.size(), 2u);  // shown after the images were loaded
  EXPECT_EQ(HybridUI_NetTestPanel::openType, OrvelHybrid::ENetTestPanelType::Hybrid);
  // The entry is a root of the launcher scene (it goes with it), and usable while the scene
  // entry waits for the initial bundle.
  HybridUI_NetTestPanel* panel = HybridUI_NetTestPanel::Instance();
  EXPECT_FALSE(test.Engine().SurvivesSceneLoad(&panel->Object()));
  test.RunFrames(10);
  EXPECT_NE(OrvelHybrid::HybridSceneChanger::Instance(), nullptr);
  ASSERT_TRUE(panel->btnOpen->Click());
  EXPECT_TRUE(panel->bPanelOpened());
  EXPECT_EQ(panel->TestTypeList.size(), 2u);

  // A second start of the launcher scene in this process: scene entry only.
  HybridNetTestUtility::HideNetTestBtn();
  OrvelHybrid::HybridSceneChanger::ClearInstance();
  test.RunFrame();
  auto again = test.Engine().CreateObject("Launcher2");
  again->AddComponent<HybridStart>();
  // Long enough for a whole start-up, which took well under a second above.
  EXPECT_FALSE(test.RunUntil([] { return HybridUI_NetTestPanel::Shown(); }, 10));
  EXPECT_NE(OrvelHybrid::HybridSceneChanger::Instance(), nullptr);  // the scene entry runs again
}

}  // namespace
}  // namespace launchertest
