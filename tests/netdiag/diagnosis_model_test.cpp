// The diagnosis model's rules: final rows, stop, IsOver, the "No Valid Data" rows, row names,
// state texts, colours and the speed text.
#include <gtest/gtest.h>

#include "netdiag/model/DownloadTestInfo.h"
#include "netdiag/model/GameServerTestInfo.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/model/NetSSOTestInfo.h"

namespace {

using namespace OrvelHybrid;
using Urls = std::vector<std::string>;

// Counts UpdateGameUI calls while it lives.
struct UpdateCounter {
  int count = 0;
  UpdateCounter() {
    // UpdateGameUI is one static callback shared by every model, so the lambda sees calls from
    // whichever model is alive. It captures `this`, so the counter must stay where it was built.
    TestStateInfoBase::UpdateGameUI = [this] { ++count; };
  }
  // Clearing the static keeps later tests from calling into a dead counter. It sets null instead
  // of restoring an earlier callback, so two counters must not overlap.
  ~UpdateCounter() { TestStateInfoBase::UpdateGameUI = nullptr; }
};

std::vector<ENetTestState> States(const TestStateInfoBase& model) {
  std::vector<ENetTestState> states;
  for (const auto& item : model.stateItems) states.push_back(item.State);
  return states;
}

TEST(DiagnosisModelTest, ResultsFinalAFinalRowOnceAndAlwaysTellTheUi) {
  // The counter has to exist before the model, because the constructor already reports its new
  // rows.
  UpdateCounter updates;
  GameServerTestInfo model(ENetTestType::GameConnectTest, Urls{"a:1", "b:2", "c:3"}, "GameServer");
  ASSERT_EQ(updates.count, 1);  // the rows were built
  // Plain numbers stand for states here: 1 ends up as SUCCESS and 2 as FAILED.
  model.SetTestResult(0, 1);
  model.SetTestResult(1, 2);
  model.SetTestResult(1, 1);  // already final: unchanged, but told
  model.SetTestResult(3, 1);  // not a row: nothing, not told
  model.SetTestResult(-1, 1);
  EXPECT_EQ(States(model),
            (std::vector{ENetTestState::SUCCESS, ENetTestState::FAILED, ENetTestState::DEFAULT}));
  // One call from the constructor plus three from the results for rows 0, 1 and 1 make 4. Indexes
  // 3 and -1 add none.
  EXPECT_EQ(updates.count, 4);
  EXPECT_FALSE(model.IsOver());

  model.SetAllItemsState(ENetTestState::TESTING);  // open rows only, without telling
  EXPECT_EQ(updates.count, 4);
  EXPECT_EQ(model.stateItems[2].State, ENetTestState::TESTING);
  // Only row 2 is still open at this point, so the stop turns it into INTERRUPT and leaves the two
  // final rows as they were.
  model.DoStopTestByPlayer();
  EXPECT_EQ(States(model),
            (std::vector{ENetTestState::SUCCESS, ENetTestState::FAILED, ENetTestState::INTERRUPT}));
  EXPECT_TRUE(model.IsOver());

  // A reset reopens final rows too, which SetTestResult refuses to do.
  model.ResetTargetInfo();
  EXPECT_EQ(States(model), std::vector<ENetTestState>(3, ENetTestState::DEFAULT));
}

TEST(DiagnosisModelTest, IsOverOnlyWithoutOpenRows) {
  NetSSOTestInfo model(ENetTestType::NetWorkSSOTest, Urls{"https://a/", "https://b/"}, "SSOTestPoint");
  const std::pair<ENetTestState, bool> cases[] = {
      {ENetTestState::DEFAULT, false}, {ENetTestState::TESTING, false},  {ENetTestState::PREPARE, false},
      {ENetTestState::SUCCESS, true},  {ENetTestState::INTERRUPT, true}, {ENetTestState::FAILED, true}};
  for (const auto& [state, over] : cases) {
    // Both states are assigned directly, because SetTestResult would not move a row from one final
    // state to another, as the last three cases need. Row 0 stays final, so row 1 alone decides
    // the answer.
    model.stateItems[0].State = ENetTestState::SUCCESS;
    model.stateItems[1].State = state;
    EXPECT_EQ(model.IsOver(), over) << static_cast<int>(state);
  }
  // With no rows nothing is open, so an empty model counts as over.
  model.stateItems.clear();
  EXPECT_TRUE(model.IsOver());
}

TEST(DiagnosisModelTest, MissingListsShowOneNoDataRowAlsoAfterAReset) {
  DownloadTestInfo download(ENetTestType::DownloadResTest, std::nullopt, "/tester", "HybridUpdate");
  DownloadTestInfo emptyDownload(ENetTestType::DownloadResTest, Urls{}, "/tester", "HybridUpdate");
  GameServerTestInfo game(ENetTestType::GameConnectTest, std::nullopt, "GameServer");
  NetSSOTestInfo sso(ENetTestType::NetWorkSSOTest, std::nullopt, "SSOTestPoint");
  for (TestStateInfoBase* model :
       std::initializer_list<TestStateInfoBase*>{&download, &emptyDownload, &game, &sso}) {
    // The second round looks at the rows after ResetTargetInfo. Ordinary rows go back to DEFAULT
    // there, but the placeholder must come back as FAILED, or a model with nothing to test would
    // never be over.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(model->stateItems.size(), 1u);
      EXPECT_EQ(model->stateItems[0].Name, "No Valid Data");
      EXPECT_EQ(model->stateItems[0].State, ENetTestState::FAILED);
      EXPECT_EQ(model->stateItems[0].GetStateStr(), "[CC3A35]Failed[-]");
      EXPECT_TRUE(model->IsOver());
      model->ResetTargetInfo();
    }
  }
  // The placeholder exists only as a row; the URL list itself stays absent.
  EXPECT_FALSE(sso.testUrls.has_value());
  EXPECT_FALSE(download.testUrls.has_value());
}

TEST(DiagnosisModelTest, StateTextsAndColours) {
  EXPECT_EQ(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Red, "x"), "[CC3A35]x[-]");
  EXPECT_EQ(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Green, "x"), "[80CC3D]x[-]");
  EXPECT_EQ(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Title, "x"), "[F4E8D0]x[-]");
  EXPECT_EQ(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Cell, "x"), "[7F786C]x[-]");
  // A value outside the enum falls back to the Cell colour.
  EXPECT_EQ(HybridNetTestUtility::GetNetColorStr(static_cast<ENetStrColor>(9), "x"), "[7F786C]x[-]");

  const std::pair<ENetTestState, const char*> words[] = {
      {ENetTestState::DEFAULT, "[F4E8D0]Waiting[-]"}, {ENetTestState::TESTING, "[F4E8D0]Testing[-]"},
      {ENetTestState::SUCCESS, "[80CC3D]Success[-]"}, {ENetTestState::INTERRUPT, "[CC3A35]Interrupt[-]"},
      {ENetTestState::FAILED, "[CC3A35]Failed[-]"},   {static_cast<ENetTestState>(7), ""}};
  for (const auto& [state, word] : words) {
    TestStateItem row{"r", "", state};
    EXPECT_EQ(row.GetStateStr(), word) << static_cast<int>(state);
  }
  TestStateItem preparing{"r", "", ENetTestState::PREPARE};
  EXPECT_EQ(preparing.GetStateStr(), "");
  // A row that carries its own text shows it in the Title colour in place of the green "Success".
  TestStateItem speed{"r", " 1.00Kb/s", ENetTestState::SUCCESS};
  EXPECT_EQ(speed.GetStateStr(), "[F4E8D0] 1.00Kb/s[-]");

  EXPECT_EQ(HybridNetTestUtility::GetNetTestTypeStr(ENetTestType::DNSCheckTest), "DNS Connect");
  EXPECT_EQ(HybridNetTestUtility::GetNetTestTypeStr(ENetTestType::GameConnectTest), "Server Connect Test");
  EXPECT_EQ(HybridNetTestUtility::GetNetTestTypeStr(static_cast<ENetTestType>(5)), "");
}

TEST(DiagnosisModelTest, RowNames) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"https://alpha.beta.com/api2/", "F", "ABC0"},
      {"https://alpha.bravo.cn/x/", "F", "ABC1"},
      {"https://alpha.bravo.charlie/", "F", "ABC"},  // a final C without .com or .cn
      {"https://www.example.org/77/tester", "F", "WEO77"},
      {"https://localhost/12/x", "F", "F12"},  // digits alone go after the fallback
      {"https://localhost:9441/api2/", "SSOTestPoint1", "SSOTestPoint1"},
      {"game_1.zone-2.example.net:7000", "F", "GZEN"},
      {"https://a..b.com/", "F", "ABC0"},   // empty labels are dropped
      {"https://ünï.cödé.com/", "F", "F"},  // \w is ASCII only
  };
  for (const auto& [url, fallback, name] : cases)
    EXPECT_EQ(HybridNetTestUtility::GetUrlName(url, fallback), name) << url;

  NetSSOTestInfo sso(ENetTestType::NetWorkSSOTest,
                     Urls{"https://127.0.0.1:9441/api2/", "", "https://localhost/"}, "SSOTestPoint");
  EXPECT_EQ(sso.stateItems[0].Name, "1001");
  // The fallback is the prefix plus the row's position counted from one, so index 1 gives 2.
  EXPECT_EQ(sso.stateItems[1].Name, "SSOTestPoint2");
  EXPECT_EQ(sso.GetItemName(2), "SSOTestPoint3");
  EXPECT_EQ(sso.GetItemName(3), "");
}

TEST(DiagnosisModelTest, DownloadUrlsLoseTrailingSeparatorsAndShowTheirSpeed) {
  UpdateCounter updates;
  DownloadTestInfo model(ENetTestType::DownloadResTest, Urls{"https://cdn.example.com//\\/", "https://c/9/"},
                         "/tester", "HybridUpdate");
  ASSERT_TRUE(model.testUrls.has_value());
  EXPECT_EQ(*model.testUrls, (Urls{"https://cdn.example.com/tester", "https://c/9/tester"}));
  // -1 marks a URL whose speed has not been measured.
  EXPECT_EQ(model.downloadSpeed, (std::vector<float>{-1, -1}));
  // This is not number 29: the fallback for index 1 is "HybridUpdate2", and the path segment 9 is
  // appended to it.
  EXPECT_EQ(model.stateItems[1].Name, "HybridUpdate29");

  model.SetUrlIsTesting(0);
  EXPECT_EQ(updates.count, 2);  // the row's result, then the extra call
  EXPECT_EQ(model.stateItems[0].State, ENetTestState::TESTING);
  // Index 5 has no row to change, yet the extra call is still made, taking the count from 2 to 3.
  model.SetUrlIsTesting(5);
  EXPECT_EQ(updates.count, 3);

  // Speed is KiB divided by seconds, at 10,000,000 ticks a second. In the third case 65536 bytes
  // are 64 KiB and 2,500,000 ticks are 0.25 s, so 64 / 0.25 = 256. Zero ticks count as one, which
  // avoids a division by zero.
  const std::tuple<std::int64_t, std::size_t, float, const char*> speeds[] = {
      {10'000'000, 1024, 1.0f, " 1.00Kb/s"},  // 1 KiB in one second
      {10'000'000, 1024 * 1024, 1024.0f, " 1024.00Kb/s"},
      {2'500'000, 65536, 256.0f, " 256.00Kb/s"},
      {0, 1024, 10'000'000.0f, " 10000000.00Kb/s"},  // at least one tick
  };
  for (const auto& [ticks, bytes, speed, text] : speeds) {
    model.SetDownloadTime(0, ticks, bytes);
    EXPECT_FLOAT_EQ(model.downloadSpeed[0], speed);
    EXPECT_EQ(model.stateItems[0].StateStr, text);
  }
  // Success keeps the text of the last measurement, here the one from the zero-tick case.
  model.SetTestResult(0, ENetTestState::SUCCESS);
  EXPECT_EQ(model.stateItems[0].GetStateStr(), "[F4E8D0] 10000000.00Kb/s[-]");
  model.SetDownloadTime(2, 1, 1);  // not a URL: nothing
  EXPECT_EQ(model.downloadSpeed.size(), 2u);
  EXPECT_EQ(DownloadTestInfo::SpeedText(0.5f), " 0.50Kb/s");
}

TEST(DiagnosisModelTest, PrepareRowHasNoStateText) {
  GameServerTestInfo model(ENetTestType::GameConnectTest, Urls{"a:1"}, "GameServer");
  // The prepare row replaces the row built for "a:1", so the size stays 1. Its name carries the
  // colour markup itself.
  model.AddPrepareItem();
  ASSERT_EQ(model.stateItems.size(), 1u);
  EXPECT_EQ(model.stateItems[0].Name, "[F4E8D0]Preparing[-]");
  EXPECT_EQ(model.stateItems[0].GetStateStr(), "");
  // A preparing row counts as open, so the model is not taken for finished before its real rows
  // arrive.
  EXPECT_FALSE(model.IsOver());
}

}  // namespace
