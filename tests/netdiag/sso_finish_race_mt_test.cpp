// A probe finishes exactly once however its endings race (answer, error, time-out), what it
// shows is one whole outcome, a pass is never visible without its answer record, and an answer
// that comes before the start has been recorded is not overwritten by it.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netdiag/ProbeWaits.h"
#include "netdiag/ScriptedTester.h"
#include "netdiag/sso/Hybrid_SSOTester.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/SharedTestCa.h"
#include "support/TestEngine.h"

namespace ssotest {
namespace {

using OrvelHot::SSOTester::SSOTesterHttpWebRequest;
using OrvelHybrid::Hybrid_SSOTester;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// The body has `succ` true, so either real tester class counts it as a pass. It is also the exact
// text that Result() must return.
const std::string kPass = R"({"action":1,"succ":true,"err":0,"err_t":0,"bd_url_list":["https://cdn/a"]})";

// Gives a server that takes the request but holds back its passing answer until SetHang(false).
// The probe stays Pending meanwhile, so the test decides when an ending may happen.
std::unique_ptr<LoopbackHttpServer> SilentServer() {
  auto server = std::make_unique<LoopbackHttpServer>();
  server->Post("/api2/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(kPass); });
  server->SetHang(true);
  return server;
}

// Counts the diagnosis tester's callbacks and keeps the last passed flag. Both are atomics because
// the callback can run on other threads; -1 stands for no report yet.
struct RaceTest : ::testing::Test {
  testsupport::TrustSharedTestCa trust;
  testsupport::TestEngine test;
  std::atomic<int> reports{0};
  std::atomic<int> reportedPassed{-1};

  void SetUp() override {
    Hybrid_SSOTester::SetRetCallback([this](int, int passed) {
      // The flag is stored before the count goes up, so a thread that sees the new count also sees
      // the flag that belongs to it.
      reportedPassed.store(passed);
      reports.fetch_add(1);
    });
  }
  void TearDown() override {
    // The callback goes first because it captures this fixture. Clear can still end an open probe,
    // and its report must not reach counters that are about to be destroyed.
    Hybrid_SSOTester::SetRetCallback({});
    Hybrid_SSOTester::Clear();
    SSOTesterHttpWebRequest::Clear();
    InstantTester::Clear();
  }

  // The tester shows exactly one of the outcomes it could have had, whole.
  static void ExpectOneWholeOutcome(const Hybrid_SSOTester& tester) {
    ASSERT_TRUE(tester.Finished());
    switch (tester.Status()) {
      case TestStatus::Success:
        EXPECT_EQ(tester.Result(), kPass);
        EXPECT_EQ(tester.Error(), std::nullopt);
        ASSERT_TRUE(tester.ResultObject().has_value());
        EXPECT_TRUE(tester.Passed());
        break;
      case TestStatus::Timeout:
        EXPECT_EQ(tester.Error(), "Time out");
        EXPECT_EQ(tester.Result(), std::nullopt);
        EXPECT_FALSE(tester.ResultObject().has_value());
        EXPECT_FALSE(tester.Passed());
        break;
      case TestStatus::Error:
        ASSERT_TRUE(tester.Error().has_value());
        // rfind with position 0 matches only at the start, so this is a prefix test; the number
        // that follows depends on which racer won.
        EXPECT_EQ(tester.Error()->rfind("Exception: racer ", 0), 0u) << *tester.Error();
        EXPECT_EQ(tester.Result(), std::nullopt);
        EXPECT_FALSE(tester.Passed());
        break;
      default:
        ADD_FAILURE() << "unexpected status " << static_cast<int>(tester.Status());
    }
  }
};

// Eight threads end one probe together: thread 0 stops the run, threads 1, 3, 5 and 7 report a
// pass, and 2, 4 and 6 report an error. Any of them may win, so the test asks only for one report
// and one consistent outcome.
TEST_F(RaceTest, EndingsCalledTogetherFromManyThreadsFinishTheProbeOnce) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto server = SilentServer();
    reports = 0;
    Hybrid_SSOTester::Init({server->Url("/api2/")});
    Hybrid_SSOTester::TestUrls();
    const auto tester = Hybrid_SSOTester::Testers()[0];
    ASSERT_EQ(tester->Status(), TestStatus::Pending);

    constexpr int kRacers = 8;
    // Holds each thread until all eight have arrived. Without it, the first could finish the probe
    // before the last was even created, and there would be no race.
    std::latch go(kRacers);
    std::vector<std::thread> racers;
    for (int i = 0; i < kRacers; ++i) {
      racers.emplace_back([&, i] {
        go.arrive_and_wait();
        if (i == 0) {
          Hybrid_SSOTester::StopTest();
        } else if (i % 2 == 1) {
          tester->FinishTest(TestStatus::Success, std::nullopt, kPass);
        } else {
          tester->FinishTest(TestStatus::Error, "Exception: racer " + std::to_string(i), std::nullopt);
        }
      });
    }
    for (auto& racer : racers) racer.join();
    // Gives a surplus report time to land; counting straight after the joins could miss a late
    // second one.
    LetStragglersLand();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(reportedPassed.load(), tester->Passed() ? 1 : 0);
    ExpectOneWholeOutcome(*tester);
    Hybrid_SSOTester::Clear();
  }
}

TEST_F(RaceTest, AnAnswerRacingTheTimeOutFinishesTheProbeOnce) {
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    auto server = SilentServer();
    reports = 0;
    Hybrid_SSOTester::Init({server->Url("/api2/")});
    Hybrid_SSOTester::TestUrls();
    const auto tester = Hybrid_SSOTester::Testers()[0];
    // The request must have reached the server first, or the released answer would have nothing to
    // race with.
    ASSERT_TRUE(server->WaitForRequests(1, kBound));

    // The answer is let go while the virtual clock jumps to the time-out.
    std::thread answer([&] { server->SetHang(false); });
    // One jump over the whole limit makes the time-out due while the other thread lets the answer
    // go. Either may win.
    test.Clock().Advance(Hybrid_SSOTester::kTimeoutSeconds);
    answer.join();
    // Both conditions are needed, because the end of the run and the callback's report need not
    // become visible at the same moment.
    ASSERT_TRUE(WaitReal([&] { return !Hybrid_SSOTester::Testing() && reports.load() >= 1; }));
    LetStragglersLand();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(reportedPassed.load(), tester->Passed() ? 1 : 0);
    ExpectOneWholeOutcome(*tester);
    Hybrid_SSOTester::Clear();
  }
}

TEST_F(RaceTest, APassIsSeenOnlyWithItsAnswerRecord) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto server = SilentServer();
    SSOTesterHttpWebRequest::Init({server->Url("/api2/")});
    SSOTesterHttpWebRequest::TestUrls();
    const auto tester = SSOTesterHttpWebRequest::Testers()[0];
    ASSERT_TRUE(server->WaitForRequests(1, kBound));
    server->SetHang(false);
    // Poll as the launcher does, but without pause, while the answer lands on a worker.
    bool seen = false;
    ASSERT_TRUE(WaitReal([&] {
      // Polls up to 1000 times within each WaitReal check, to raise the chance of looking in the
      // very moment when the pass is published.
      for (int spin = 0; spin < 1000 && !seen; ++spin) {
        if (SSOTesterHttpWebRequest::AnyPassed()) {
          seen = true;
          // The record is read only after AnyPassed has said yes. If a tester showed its pass
          // before storing the record, this read could find it empty.
          const auto record = tester->ResultObject();
          EXPECT_TRUE(record.has_value());
          EXPECT_TRUE(record && record->succ);
          EXPECT_EQ(tester->Status(), TestStatus::Success);
          EXPECT_EQ(SSOTesterHttpWebRequest::PassedCollection(), std::vector<int>{0});
        }
      }
      return seen;
    }));
    SSOTesterHttpWebRequest::Clear();
  }
}

// InstantTester has its answer before the start call returns, so recording the start afterwards
// must not put the tester back to Pending. The checks follow TestUrls directly, without any wait.
TEST_F(RaceTest, AnAnswerThatArrivesBeforeTheStartIsRecordedStands) {
  InstantTester::Init({"http://sso.invalid/api2/", "http://sso2.invalid/api2/"});
  // Moves the clock on, so that a recorded start tick can be told from a field left at 0.
  test.Clock().Advance(3.0);
  InstantTester::TestUrls();
  for (const auto& tester : InstantTester::Testers()) {
    EXPECT_TRUE(tester->Finished());
    EXPECT_EQ(tester->Status(), TestStatus::Success);
    EXPECT_EQ(tester->Result(), "at once");
    EXPECT_TRUE(tester->Passed());
    EXPECT_GT(tester->TickStart(), 0);
    // The clock stands still during the start, so start and finish fall on the same tick.
    EXPECT_EQ(tester->TickCost(), 0);
  }
  EXPECT_EQ(InstantTester::PassedCollection(), (std::vector<int>{0, 1}));
  // The time-out later finds nothing open and changes nothing.
  ASSERT_TRUE(test.RunUntil([] { return !InstantTester::Testing(); }, 120.0));
  EXPECT_EQ(InstantTester::Testers()[1]->Status(), TestStatus::Success);
}

}  // namespace
}  // namespace ssotest
