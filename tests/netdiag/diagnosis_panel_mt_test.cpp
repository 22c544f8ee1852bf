// The diagnosis panel on virtual time against HTTPS servers on loopback: the SSO, download and
// game-server tests, Stop and Start, titles per context, "Finished!", late results that must mark
// nothing, and panels destroyed mid-run. Probe results and downloads arrive on worker threads.
#include <gtest/gtest.h>

#include <algorithm>

#include "PanelWorld.h"
#include "netdiag/model/DownloadTestInfo.h"
#include "player/scene/SceneManager.h"

namespace paneltest {
namespace {

constexpr auto SSO = ENetTestType::NetWorkSSOTest;
constexpr auto DOWNLOAD = ENetTestType::DownloadResTest;
constexpr auto GAME = ENetTestType::GameConnectTest;

struct DiagnosisPanelTest : ::testing::Test {
  PanelWorld world;

  void SetUp() override { world.cdn.ServeFile("/tester", std::string(65536, 'x'), "text/plain"); }
  bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(DiagnosisPanelTest, OneSsoUrlAnswersTheSilentOneFailsAtTheTimeOutThenTheDownloadRuns) {
  testsupport::LoopbackHttpServer silent{world.files.certFile, world.files.keyFile};
  silent.Post("/api2/ssoGetIp",
              [](const testsupport::RecordedRequest&) { return testsupport::Reply::Text(kPass); });
  silent.SetHang(true);
  world.ssoUrls = Urls{world.SsoBase(), silent.Url("/api2/")};
  HybridNetTestUtility::HybridCDNUrls = Urls{world.cdn.BaseUrl()};
  ASSERT_TRUE(world.Open(ENetTestPanelType::Hybrid));
  EXPECT_EQ(world.BodyLines().front(), "Net SSO Test");
  world.Start();
  ASSERT_TRUE(world.RunUntil([&] { return world.State(SSO, 0) == ENetTestState::SUCCESS; }));
  const double answered = world.test.Now();
  EXPECT_EQ(world.State(SSO, 1), ENetTestState::TESTING);
  world.test.RunFrame();
  EXPECT_TRUE(Has(world.BodyLines(), "1001  Success"));
  EXPECT_EQ(world.Panel()->lblTip->Text(), "Testing ... ");

  ASSERT_TRUE(world.RunUntil([&] { return world.State(SSO, 1) == ENetTestState::FAILED; }));
  EXPECT_LE(world.test.Now() - answered, 12.5);
  EXPECT_EQ(world.State(DOWNLOAD, 0), ENetTestState::DEFAULT);
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 0) == ENetTestState::TESTING; }));
  ASSERT_TRUE(world.RunToEnd());
  EXPECT_EQ(world.State(DOWNLOAD, 0), ENetTestState::SUCCESS);
  world.test.RunFrame();
  EXPECT_EQ(world.Panel()->lblTip->Text(), "Finished!");
  EXPECT_TRUE(world.Panel()->RunCompleted());
}

TEST_F(DiagnosisPanelTest, DownloadsHoldFourSecondsShowTheSpeedAndFailOnEmptyOrBadAnswers) {
  testsupport::LoopbackHttpServer other{world.files.certFile, world.files.keyFile};
  other.ServeFile("/tester", "", "text/plain");  // an empty text
  other.ServeStatus("/bad/tester", 404);
  other.ServeFile("/big/tester", std::string(player::TextWebClient::kMaxTextBytes + 1, 'y'), "text/plain");
  world.ssoUrls = Urls{world.SsoBase()};
  world.cdnUrls =
      Urls{world.cdn.BaseUrl() + "///", other.BaseUrl(), other.Url("/bad"), "not a url", other.Url("/big/")};
  world.gameUrls = std::nullopt;
  ASSERT_TRUE(world.Open(ENetTestPanelType::Initial));
  world.Start();
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 0) == ENetTestState::TESTING; }));
  const double first = world.test.Now();
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 1) == ENetTestState::TESTING; }));
  // However fast the text came, the next URL waits for more than 4 s of frame time.
  EXPECT_GT(world.test.Now() - first, 3.99);  // the frame times add up in single precision
  EXPECT_EQ(world.State(DOWNLOAD, 0), ENetTestState::SUCCESS);
  const std::string speed = world.Model(DOWNLOAD).stateItems[0].StateStr;
  EXPECT_EQ(speed.substr(speed.size() - 4), "Kb/s");
  EXPECT_EQ(world.Model(DOWNLOAD).stateItems[0].GetStateStr().find("Success"), std::string::npos);
  ASSERT_EQ(world.cdn.Requests().size(), 1u);
  EXPECT_EQ(world.cdn.Requests()[0].path, "/tester");  // the trailing slashes were cut

  // An HTTP error and a URL that is no URL fail at once; an empty text only after the hold.
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 2) == ENetTestState::TESTING; }));
  EXPECT_EQ(world.State(DOWNLOAD, 1), ENetTestState::FAILED);
  const double error = world.test.Now();
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 4) == ENetTestState::TESTING; }));
  EXPECT_LT(world.test.Now() - error, 2.0);
  ASSERT_TRUE(world.RunToEnd());
  for (std::size_t row = 1; row < 5; ++row)
    EXPECT_EQ(world.State(DOWNLOAD, row), ENetTestState::FAILED) << row;
  // No game-server addresses: a "No Valid Data" row that fails, and the run ends.
  EXPECT_EQ(world.Model(GAME).stateItems[0].Name, "No Valid Data");
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::FAILED);
}

TEST_F(DiagnosisPanelTest, StopDuringTheDownloadInterruptsItsRowsAndStartRunsEverythingAgain) {
  world.ssoUrls = Urls{world.SsoBase()};
  world.cdnUrls = Urls{world.cdn.BaseUrl(), world.cdn.BaseUrl()};
  world.gameUrls = Urls{"127.0.0.1:7000"};
  ASSERT_TRUE(world.Open(ENetTestPanelType::Login));
  world.Start();
  ASSERT_TRUE(world.RunUntil([&] { return world.State(DOWNLOAD, 0) == ENetTestState::TESTING; }));
  world.Panel()->btnStop->Click();
  world.test.RunFrame();
  EXPECT_EQ(world.State(SSO, 0), ENetTestState::SUCCESS);
  EXPECT_EQ(world.State(DOWNLOAD, 0), ENetTestState::INTERRUPT);
  EXPECT_EQ(world.State(DOWNLOAD, 1), ENetTestState::INTERRUPT);
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::DEFAULT);
  EXPECT_EQ(world.Panel()->lblTip->Text(), "Interrupted");
  EXPECT_TRUE(world.Panel()->btnStart->Object().ActiveSelf());
  EXPECT_FALSE(world.Panel()->btnStop->Object().ActiveSelf());
  // The download that was under way lands nowhere.
  world.RunUntil([] { return false; }, 6);
  EXPECT_EQ(world.State(DOWNLOAD, 0), ENetTestState::INTERRUPT);

  // Start again: every row waits, the tests run from the first.
  world.Start();
  for (auto type : {SSO, DOWNLOAD, GAME})
    for (const auto& row : world.Model(type).stateItems) EXPECT_EQ(row.State, ENetTestState::DEFAULT);
  EXPECT_EQ(world.Panel()->lblTip->Text(), "");  // not "Finished!" before the first test starts
  world.test.RunFrame();
  EXPECT_EQ(world.State(SSO, 0), ENetTestState::TESTING);
  ASSERT_TRUE(world.RunUntil([&] { return world.gameStarts.size() == 1; }));
  EXPECT_EQ(world.gameStarts[0], Urls{"127.0.0.1:7000"});
  world.gameResults[0](0, true);  // from this thread: posted, applied in the next frame
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::TESTING);
  ASSERT_TRUE(world.RunToEnd());
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::SUCCESS);

  // And after a completed run.
  world.Start();
  world.test.RunFrame();
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::DEFAULT);
  EXPECT_EQ(world.State(SSO, 0), ENetTestState::TESTING);
}

TEST_F(DiagnosisPanelTest, LateGameServerResultsMarkNothing) {
  world.ssoUrls = std::nullopt;  // no SSO list: a failed "No Valid Data" row
  world.cdnUrls = std::nullopt;
  world.gameUrls = Urls{"127.0.0.1:7000", "127.0.0.1:7001"};
  ASSERT_TRUE(world.Open(ENetTestPanelType::Initial));
  world.Start();
  ASSERT_TRUE(world.RunUntil([&] { return world.gameStarts.size() == 1; }));
  EXPECT_EQ(world.State(SSO, 0), ENetTestState::FAILED);
  auto firstRun = world.gameResults[0];
  firstRun(5, true);  // no such row
  firstRun(-1, true);
  firstRun(0, false);
  firstRun(0, true);  // twice: the first answer stands
  world.test.RunFrames(2);
  EXPECT_EQ(world.State(GAME, 0), ENetTestState::FAILED);
  EXPECT_EQ(world.State(GAME, 1), ENetTestState::TESTING);
  world.Panel()->btnStop->Click();
  EXPECT_EQ(world.gameStops, 1);
  firstRun(1, true);  // after Stop
  world.test.RunFrames(2);
  EXPECT_EQ(world.State(GAME, 1), ENetTestState::INTERRUPT);

  world.Start();
  ASSERT_TRUE(world.RunUntil([&] { return world.gameStarts.size() == 2; }));
  firstRun(1, true);  // the previous run's result
  world.test.RunFrames(2);
  EXPECT_EQ(world.State(GAME, 1), ENetTestState::TESTING);
  world.gameResults[1](1, true);
  world.test.RunFrames(2);
  EXPECT_EQ(world.State(GAME, 1), ENetTestState::SUCCESS);

  world.Panel()->btnClose->Click();
  world.gameResults[1](0, true);  // after Close: the models are gone
  world.test.RunFrames(2);
  EXPECT_FALSE(world.Panel()->bPanelOpened());
  EXPECT_TRUE(world.Panel()->btnOpen->Object().ActiveInHierarchy());  // the entry button stays
}

TEST_F(DiagnosisPanelTest, TitlesFollowTheContextAndAnEmptyContextNeverFinishes) {
  const std::pair<ENetTestPanelType, std::vector<std::string>> cases[] = {
      {ENetTestPanelType::Hybrid, {"Net SSO Test", "Download Test"}},
      {ENetTestPanelType::Initial, {"Net SSO Test", "Download Test", "Server Connect Test"}},
      {ENetTestPanelType::Login, {"Net SSO Test", "Download Test", "Server Connect Test"}},
      {static_cast<ENetTestPanelType>(7), {}},
  };
  for (const auto& [context, titles] : cases) {
    ASSERT_TRUE(world.Open(context));
    std::vector<std::string> shown;
    for (const auto& [type, ref] : world.Panel()->uiTitleList)
      if (ref.Get()) shown.push_back(ref.Get()->labelTitle->PlainText());
    EXPECT_EQ(shown, titles) << static_cast<int>(context);
    if (titles.empty()) {
      world.Start();
      world.test.RunFrames(3);
      EXPECT_FALSE(world.Panel()->IsTesting());
      EXPECT_EQ(world.Panel()->lblTip->Text(), "");
    }
    world.Panel()->btnClose->Click();
    world.test.RunFrame();
  }
  // Show while a panel exists changes only the context; the next opening follows it.
  HybridNetTestUtility::ShowNetTestBtn(static_cast<int>(ENetTestPanelType::Hybrid));
  auto* panel = world.Panel();
  world.test.RunFrame();
  EXPECT_EQ(world.Panel(), panel);
  world.Panel()->btnOpen->Click();
  EXPECT_EQ(world.Panel()->TestTypeList.size(), 2u);
}

TEST_F(DiagnosisPanelTest, APanelDestroyedMidRunLeavesNoStaticAndALaterShowWorks) {
  testsupport::LoopbackHttpServer silent{world.files.certFile, world.files.keyFile};
  silent.Post("/api2/ssoGetIp",
              [](const testsupport::RecordedRequest&) { return testsupport::Reply::Text(kPass); });
  silent.SetHang(true);
  world.ssoUrls = Urls{silent.Url("/api2/")};
  for (int way = 0; way < 2; ++way) {
    ASSERT_TRUE(world.Open(ENetTestPanelType::Hybrid));
    world.Start();
    ASSERT_TRUE(world.RunUntil([&] { return Hybrid_SSOTester::Testing(); }));
    if (way == 0) {
      HybridNetTestUtility::HideNetTestBtn();
    } else {
      world.test.Engine().DestroySceneObjects();  // a scene load
    }
    world.test.RunFrame();
    EXPECT_EQ(world.Panel(), nullptr);
    EXPECT_FALSE(static_cast<bool>(TestStateInfoBase::UpdateGameUI));
    EXPECT_FALSE(static_cast<bool>(Hybrid_SSOTester::RetCallback()));
    EXPECT_FALSE(Hybrid_SSOTester::Testing());
    EXPECT_EQ(world.test.Engine().Find(HybridUI_NetTestPanel::OBJECT_NAME), nullptr);
  }
  // Hide and Show in one frame: the new panel survives the old one's teardown.
  ASSERT_TRUE(world.Open(ENetTestPanelType::Hybrid));
  HybridNetTestUtility::HideNetTestBtn();
  HybridNetTestUtility::ShowNetTestBtn(0);
  world.test.RunFrame();
  ASSERT_NE(world.Panel(), nullptr);
  EXPECT_TRUE(static_cast<bool>(TestStateInfoBase::UpdateGameUI));
}

TEST_F(DiagnosisPanelTest, ShowingAgainKeepsTheLivePanelAndRemovesStrays) {
  ASSERT_TRUE(world.Open(ENetTestPanelType::Hybrid));
  auto* live = world.Panel();
  auto stray = world.test.Engine().CreateObject(HybridUI_NetTestPanel::OBJECT_NAME);
  HybridNetTestUtility::ShowNetTestBtn(static_cast<int>(ENetTestPanelType::Login));
  world.test.RunFrame();
  EXPECT_EQ(world.Panel(), live);
  EXPECT_TRUE(stray->IsDestroyed());
  EXPECT_EQ(HybridUI_NetTestPanel::openType, ENetTestPanelType::Login);
}

TEST(DiagnosisPanelTemplateTest, AMissingTemplateLeavesNoPanelAndASecondShowTriesAgain) {
  testsupport::TestEngine test;
  player::EngineLog::SetEcho(false);
  HybridNetTestUtility::ShowNetTestBtn(0);
  EXPECT_EQ(HybridUI_NetTestPanel::Instance(), nullptr);
  RegisterNetTestPanelTemplates(test.Engine());
  HybridNetTestUtility::ShowNetTestBtn(0);
  ASSERT_NE(HybridUI_NetTestPanel::Instance(), nullptr);
  EXPECT_EQ(HybridUI_NetTestPanel::Instance()->btnTxt->Text(), "");  // no texts installed yet
  HybridNetTestUtility::HideNetTestBtn();
  test.RunFrame();
}

}  // namespace
}  // namespace paneltest
