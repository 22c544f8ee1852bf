// The probe set's run state and choice functions, on testers finished by hand at chosen virtual
// times: the hand-out order of NextSafeIndex and NextIndex, the flags, the run that ignores a
// second start, and the per-class statics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "netdiag/ScriptedTester.h"
#include "netdiag/sso/Hybrid_SSOTester.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "support/TestEngine.h"

namespace ssotest {
namespace {

std::vector<std::string> Urls(int count) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back("http://sso" + std::to_string(i) + ".invalid/api2/");
  return urls;
}

// gtest builds a new fixture, and so a new engine, for each test, but the testers live in statics
// of their classes and outlive it. TearDown therefore clears both classes used here, or the next
// test would start with this one's testers and flags.
struct ChoiceTest : ::testing::Test {
  testsupport::TestEngine test;

  void TearDown() override {
    ScriptedTester::Clear();
    ThrowingTester::Clear();
  }

  // Finishes tester `index` as a pass once the virtual clock reads `at` seconds.
  void PassAt(int index, double at) {
    // The clock is only ever moved forward. A time that has been reached already leaves it alone,
    // which is how two testers passed at 1.0 come to have equal costs.
    if (test.Now() < at) test.Clock().Advance(at - test.Now());
    ScriptedTester::Testers()[static_cast<std::size_t>(index)]->FinishTest(TestStatus::Success, std::nullopt,
                                                                           std::string("ok"));
  }
};

// Each case runs a whole probe round by hand and then draws several indexes in a row. With passes,
// the draw goes round the passed testers by rising cost; without one, it goes round every index
// from 0; with no testers it gives -1.
TEST_F(ChoiceTest, NextSafeIndexHandsOutPassedTestersFastestFirstAndOtherwiseEveryIndexInTurn) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::pair<int, double>> passes;  // index, virtual finish time, in finishing order
    std::vector<int> failures;                   // finished as Error
    std::vector<int> expected;                   // successive NextSafeIndex results
  };
  const std::vector<Case> cases = {
      {"only index 2 passes", 3, {{2, 1.0}}, {}, {2, 2, 2, 2}},
      {"none passes", 3, {}, {0, 1}, {0, 1, 2, 0, 1, 2, 0}},
      {"fastest first, then again", 4, {{3, 0.5}, {0, 1.0}, {1, 1.5}}, {2}, {3, 0, 1, 3, 0, 1, 3}},
      {"ties go to the lower index", 3, {{2, 1.0}, {1, 1.0}}, {}, {1, 2, 1, 2}},
      {"one URL, no pass", 1, {}, {0}, {0, 0, 0}},
      {"no URL", 0, {}, {}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one engine, so the clock is not at zero after the first. Pass times count
    // from here: a case that starts at 1.0 and passes a tester at 0.5 finishes it at 1.5.
    const double start = test.Now();
    ScriptedTester::Init(Urls(c.count));
    ScriptedTester::TestUrls();
    EXPECT_EQ(ScriptedTester::Testing(), c.count > 0);
    for (auto [index, at] : c.passes) PassAt(index, start + at);
    for (int index : c.failures)
      ScriptedTester::Testers()[static_cast<std::size_t>(index)]->FinishTest(
          TestStatus::Error, std::string("Exception: x"), std::nullopt);
    // Closes the testers that the case left open, such as index 2 in "none passes", so that the
    // draws below are made on a finished run.
    ScriptedTester::StopTest();
    EXPECT_FALSE(ScriptedTester::Testing());

    std::vector<int> passed;
    for (auto [index, at] : c.passes) passed.push_back(index);
    // PassedCollection goes by index, not by finishing order. Passes in the order 3, 0, 1 must
    // come back as 0, 1, 3.
    std::sort(passed.begin(), passed.end());
    EXPECT_EQ(ScriptedTester::PassedCollection(), passed);
    EXPECT_EQ(ScriptedTester::AnyPassed(), !passed.empty());

    std::vector<int> got;
    // The expected lists are longer than one round, so they show the wrap as well: passes 3, 0, 1
    // drawn seven times give 3, 0, 1, 3, 0, 1, 3.
    for (std::size_t i = 0; i < c.expected.size(); ++i) got.push_back(ScriptedTester::NextSafeIndex());
    EXPECT_EQ(got, c.expected);
  }
}

// A tick is 100 ns, so one virtual second is 10,000,000 ticks: 0.25 s gives 2,500,000 and 1.5 s
// gives 15,000,000.
TEST_F(ChoiceTest, TickCostIsTheVirtualTimeFromStartToFinish) {
  ScriptedTester::Init(Urls(3));
  // Moves the clock before the start, so a cost wrongly counted from clock zero would come out 2
  // s, or 20,000,000 ticks, too high.
  test.Clock().Advance(2.0);
  const double started = test.Now();
  ScriptedTester::TestUrls();
  PassAt(1, started + 0.25);
  PassAt(0, started + 1.5);
  ScriptedTester::StopTest();
  const auto testers = ScriptedTester::Testers();
  EXPECT_EQ(testers[1]->TickCost(), 2'500'000);
  EXPECT_EQ(testers[0]->TickCost(), 15'000'000);
  EXPECT_EQ(testers[2]->TickCost(), 15'000'000);  // stopped at the same moment
  EXPECT_EQ(testers[2]->Status(), TestStatus::Timeout);
  EXPECT_EQ(testers[2]->Error(), "Time out");
  EXPECT_EQ(testers[0]->TickStart(), testers[1]->TickStart());
  EXPECT_GT(testers[0]->TickStart(), 0);
}

// NextIndex hands each passed tester out once, fastest first, and marks it used. Unlike
// NextSafeIndex it does not begin again: after 2 and 0 it returns -1, even though index 1 is still
// unused.
TEST_F(ChoiceTest, NextIndexMarksUsedAndTheFlagsTellWhatIsLeft) {
  ScriptedTester::Init(Urls(3));
  ScriptedTester::TestUrls();
  PassAt(2, 0.5);
  PassAt(0, 1.0);
  EXPECT_TRUE(ScriptedTester::HasNext());  // still running
  ScriptedTester::StopTest();

  EXPECT_TRUE(ScriptedTester::HasNext());
  EXPECT_TRUE(ScriptedTester::AnyPassedNotUsed());
  EXPECT_EQ(ScriptedTester::NextIndex(), 2);
  EXPECT_EQ(ScriptedTester::NextIndex(), 0);
  EXPECT_EQ(ScriptedTester::NextIndex(), -1);
  EXPECT_FALSE(ScriptedTester::HasNext());
  EXPECT_FALSE(ScriptedTester::AnyPassedNotUsed());
  EXPECT_TRUE(ScriptedTester::AnyNotUsed());  // index 1 never passed, never handed out
  EXPECT_TRUE(ScriptedTester::Testers()[2]->Used());
  EXPECT_FALSE(ScriptedTester::Testers()[1]->Used());

  // Only the used marks go; the results of the run stay, so the fastest tester, index 2, comes
  // first again without a new probe.
  ScriptedTester::ResetUsedFlags();
  EXPECT_TRUE(ScriptedTester::HasNext());
  EXPECT_EQ(ScriptedTester::NextIndex(), 2);
}

// Starts() tells the two cases apart: it stays at 1 after the ignored start and reaches 2 after
// the real one. The second run uses the same tester objects, so the earlier outcome has to be
// wiped from them.
TEST_F(ChoiceTest, ASecondStartWhileRunningIsIgnoredAndALaterOneStartsAfresh) {
  ScriptedTester::Init(Urls(2));
  ScriptedTester::TestUrls();
  PassAt(0, 1.0);
  ScriptedTester::TestUrls();  // ignored: the run is under way
  // This copy shares ownership of the testers, so they can still be read after Clear has emptied
  // the class's own list.
  auto testers = ScriptedTester::Testers();
  EXPECT_EQ(testers[0]->Starts(), 1);
  EXPECT_TRUE(testers[0]->Passed());
  EXPECT_EQ(testers[1]->Status(), TestStatus::Pending);

  ScriptedTester::StopTest();
  EXPECT_EQ(ScriptedTester::NextSafeIndex(), 0);
  // Results stay readable after the run.
  EXPECT_TRUE(testers[0]->Passed());
  EXPECT_EQ(testers[0]->Result(), "ok");

  // Nothing is running now, so this start counts. It takes tester 0 from a finished pass back to
  // Pending, with no result and no used mark.
  ScriptedTester::TestUrls();
  EXPECT_EQ(testers[0]->Starts(), 2);
  EXPECT_EQ(testers[0]->Status(), TestStatus::Pending);
  EXPECT_FALSE(testers[0]->Finished());
  EXPECT_FALSE(testers[0]->Used());
  EXPECT_EQ(testers[0]->Result(), std::nullopt);
  EXPECT_FALSE(ScriptedTester::AnyPassed());

  ScriptedTester::Clear();
  EXPECT_TRUE(ScriptedTester::Testers().empty());
  EXPECT_FALSE(ScriptedTester::Testing());
  EXPECT_EQ(testers[1]->Status(), TestStatus::Timeout);  // Clear stopped the open probe
  EXPECT_EQ(ScriptedTester::NextSafeIndex(), -1);
}

// Every query must cope with an empty list: the index functions give -1 and the flags give false.
// No run is opened, since there would be no probe to end it.
TEST_F(ChoiceTest, AnEmptyListMakesNoTestersAndStartsNothing) {
  ScriptedTester::Init({});
  ScriptedTester::TestUrls();
  EXPECT_FALSE(ScriptedTester::Testing());
  EXPECT_FALSE(ScriptedTester::HasNext());
  EXPECT_FALSE(ScriptedTester::AnyPassed());
  EXPECT_EQ(ScriptedTester::NextIndex(), -1);
  EXPECT_EQ(ScriptedTester::NextSafeIndex(), -1);
  EXPECT_TRUE(ScriptedTester::PassedCollection().empty());
}

TEST_F(ChoiceTest, UrlsAndStartFailuresEndTheProbeAtOnce) {
  ScriptedTester::Init(Urls(3));
  EXPECT_EQ(ScriptedTester::GetUrl(0), "http://sso0.invalid/api2/ssoGetIp");
  EXPECT_EQ(ScriptedTester::GetUrl(2), "http://sso2.invalid/api2/ssoGetIp");
  // An index past the end or below zero gives no URL instead of reading outside the list.
  EXPECT_EQ(ScriptedTester::GetUrl(3), std::nullopt);
  EXPECT_EQ(ScriptedTester::GetUrl(-1), std::nullopt);
  auto testers = ScriptedTester::Testers();
  EXPECT_EQ(testers[1]->Index(), 1);
  EXPECT_EQ(testers[1]->Url(), "http://sso1.invalid/api2/ssoGetIp");
  // InvalidUrl is also the status of a tester that has not been started, even with a good URL.
  // Finished() tells this resting state from a probe that really ended that way.
  EXPECT_EQ(testers[1]->Status(), TestStatus::InvalidUrl);
  EXPECT_FALSE(testers[1]->Finished());

  // A URL set empty or null from outside ends as InvalidUrl without a request.
  testers[0]->SetUrl(std::string());
  testers[2]->SetUrl(std::nullopt);
  ScriptedTester::TestUrls();
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(testers[static_cast<std::size_t>(i)]->Status(), TestStatus::InvalidUrl);
    EXPECT_EQ(testers[static_cast<std::size_t>(i)]->Error(), "Invalid url");
    EXPECT_TRUE(testers[static_cast<std::size_t>(i)]->Finished());
    // Zero starts shows that the URL check comes before the request is begun.
    EXPECT_EQ(testers[static_cast<std::size_t>(i)]->Starts(), 0);
  }
  // Index 1 sits between the two bad ones and still runs, so one failed start does not hold up the
  // rest of the list.
  EXPECT_EQ(testers[1]->Status(), TestStatus::Pending);

  // A request that cannot be started ends as Error with the exception's text.
  ThrowingTester::Init(Urls(1));
  ThrowingTester::TestUrls();
  auto thrower = ThrowingTester::Testers()[0];
  EXPECT_TRUE(thrower->Finished());
  EXPECT_EQ(thrower->Status(), TestStatus::Error);
  EXPECT_EQ(thrower->Error(), "Exception: no route");
  EXPECT_FALSE(thrower->Passed());
}

// The list, the running flag and the passed flags belong to the concrete tester class, not to a
// common base. A run of one class must therefore leave the other's list and flags alone.
TEST_F(ChoiceTest, EachTesterClassKeepsItsOwnRunState) {
  ScriptedTester::Init(Urls(3));
  ThrowingTester::Init(Urls(1));
  ScriptedTester::TestUrls();
  PassAt(1, 0.5);
  EXPECT_EQ(ScriptedTester::Testers().size(), 3u);
  EXPECT_EQ(ThrowingTester::Testers().size(), 1u);
  EXPECT_TRUE(ScriptedTester::Testing());
  EXPECT_FALSE(ThrowingTester::Testing());
  EXPECT_TRUE(ScriptedTester::AnyPassed());
  EXPECT_FALSE(ThrowingTester::AnyPassed());
  // The two real tester classes get no Init in this test, so a list appearing here would have
  // leaked from the classes that did.
  EXPECT_TRUE(OrvelHot::SSOTester::SSOTesterHttpWebRequest::Testers().empty());
  EXPECT_TRUE(OrvelHybrid::Hybrid_SSOTester::Testers().empty());
  EXPECT_EQ(ScriptedTester::Testers()[0]->TesterName(), "Scripted");
}

}  // namespace
}  // namespace ssotest
