// The attempt loop: counts, time limits, input checks and the first-outcome-wins rule.
#include <gtest/gtest.h>

#include <memory>

#include "data/operators/HybridDataOperator.h"
#include "data/operators/HybridLocalDataReader.h"
#include "player/Engine.h"

using namespace OrvelHybrid;

namespace {

// An operator whose attempts wait `attemptSeconds` and then do what the test says.
class ScriptedOperator final : public HybridDataOperator {
 public:
  ScriptedOperator(int retryCount, float timeout, bool checkInput)
      : HybridDataOperator(retryCount, timeout, checkInput) {}
  int attempts = 0;
  int succeedOnAttempt = 0;  // 0: never
  float attemptSeconds = 0;
  // Opens the protected outcome calls to the tests, so that the outcome rule can be checked
  // without running the loop.
  void ForceFail(const std::string& e) { Fail(e); }
  void ForceSucceed() { Succeed(); }

 protected:
  std::string LogTag() const override { return "ScriptedOperator"; }
  // One call is one attempt, counted before the wait so that late attempts count too. If the
  // number does not match, it ends without an outcome and leaves it to the loop to go on or give
  // up.
  player::Routine OperationAction() override {
    ++attempts;
    if (attemptSeconds > 0) co_await player::WaitForSeconds{attemptSeconds};
    if (attempts == succeedOnAttempt) Succeed();
  }
};

struct Fixture : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};

  void RunToEnd(HybridDataOperator& op) {
    player::Routine routine = op.Operation();
    // The cap on frames turns an operation that never ends into a failed assertion instead of a
    // hanging test.
    for (int frame = 0; frame < 100000 && routine.Step(); ++frame) engine.RunFrame(0.1);
    ASSERT_TRUE(routine.Done());
  }
};

using OperatorTest = Fixture;

TEST_F(OperatorTest, TotalAttemptsEqualRetryCountThenMaxRetryText) {
  struct Case {
    int retry;
    bool check;
    int expectedAttempts;
    const char* error;
  };
  // The retry count is the total number of attempts, not the number after the first. With the
  // check off, a count of 0 still gives one attempt, because the limit is then only looked at
  // after an attempt; with it on, anything below 1 is refused beforehand.
  const Case cases[] = {
      {3, true, 3, "Operation failed, max retry reached :3"},
      {1, false, 1, "Operation failed, max retry reached :1"},
      {0, false, 1, "Operation failed, max retry reached :0"},
      {0, true, 0, "CheckInput failed, maxRetryCount = 0, smaller than 1"},
      {-2, true, 0, "CheckInput failed, maxRetryCount = -2, smaller than 1"},
  };
  for (const auto& c : cases) {
    ScriptedOperator op(c.retry, 60, c.check);
    RunToEnd(op);
    EXPECT_EQ(op.attempts, c.expectedAttempts) << c.retry << " " << c.check;
    EXPECT_TRUE(op.Finish());
    EXPECT_FALSE(op.Success());
    EXPECT_EQ(op.Error().value_or("<null>"), c.error);
  }
}

TEST_F(OperatorTest, SucceedsOnSecondAttemptAndStops) {
  ScriptedOperator op(5, 60, true);
  op.succeedOnAttempt = 2;
  RunToEnd(op);
  EXPECT_EQ(op.attempts, 2);
  EXPECT_TRUE(op.Success());
  EXPECT_FALSE(op.Error().has_value());
}

TEST_F(OperatorTest, TimeLimitCountsFromConstruction) {
  ScriptedOperator checked(3, 5, true);
  ScriptedOperator unchecked(3, 5, false);
  // Both operators exist before the clock passes their limit of 5 seconds, and neither has started
  // yet. The checked one refuses without an attempt, while the unchecked one makes one attempt and
  // only then reports the timeout.
  clock->Advance(6);
  RunToEnd(checked);
  EXPECT_EQ(checked.attempts, 0);
  EXPECT_EQ(checked.Error().value_or(""), "CheckInput failed, already timeout");
  RunToEnd(unchecked);
  EXPECT_EQ(unchecked.attempts, 1);
  EXPECT_EQ(unchecked.Error().value_or(""), "Operation failed, timeout");
}

TEST_F(OperatorTest, RetryCheckWinsOverTimeoutCheck) {
  ScriptedOperator op(0, 5, true);
  // Now both checks would fail, so the message shows which one comes first.
  clock->Advance(6);
  RunToEnd(op);
  EXPECT_EQ(op.Error().value_or(""), "CheckInput failed, maxRetryCount = 0, smaller than 1");
}

TEST_F(OperatorTest, LastAttemptEndingAfterDeadlineReportsMaxRetry) {
  ScriptedOperator op(2, 5, true);
  // The attempts run from about 0 to 3 and from 3 to 6 seconds. At 6 both the count of 2 and the
  // limit of 5 are used up, and the count is what gets reported.
  op.attemptSeconds = 3;  // the second attempt starts before the deadline and ends after it
  RunToEnd(op);
  EXPECT_EQ(op.attempts, 2);
  EXPECT_EQ(op.Error().value_or(""), "Operation failed, max retry reached :2");
}

TEST_F(OperatorTest, AttemptWithoutOutcomePastDeadlineStopsTheLoop) {
  ScriptedOperator op(10, 5, true);
  // The same timing with ten attempts allowed: the second ends near 6 seconds, past the limit of
  // 5, so no third one starts.
  op.attemptSeconds = 3;
  RunToEnd(op);
  EXPECT_EQ(op.attempts, 2);
  EXPECT_EQ(op.Error().value_or(""), "Operation failed, timeout");
  EXPECT_GE(op.FinishTime(), 5.0f);
}

TEST_F(OperatorTest, FirstOutcomeWins) {
  // The outcomes are set directly, without running the operation, in both orders.
  ScriptedOperator succeeded(3, 60, false);
  succeeded.ForceSucceed();
  succeeded.ForceFail("late failure");
  EXPECT_TRUE(succeeded.Success());
  EXPECT_FALSE(succeeded.Error().has_value());

  ScriptedOperator failed(3, 60, false);
  failed.ForceFail("first");
  failed.ForceSucceed();
  failed.ForceFail("second");
  EXPECT_FALSE(failed.Success());
  EXPECT_EQ(failed.Error().value_or(""), "first");

  // Operation on a finished operator makes no attempt.
  RunToEnd(failed);
  EXPECT_EQ(failed.attempts, 0);
}

TEST(SafeDisposeTest, SwallowsPreDisposeFailureAndReleases) {
  auto resource = std::make_shared<int>(7);
  std::weak_ptr<int> watch = resource;
  bool called = false;
  HybridDataOperator::SafeDispose(resource, [&] {
    called = true;
    throw std::runtime_error("abort failed");
  });
  EXPECT_TRUE(called);
  // `resource` is still in scope here, so the object can only be gone if SafeDispose cleared the
  // caller's own pointer, and did so although the callback threw.
  EXPECT_TRUE(watch.expired());
  std::shared_ptr<int> none;
  HybridDataOperator::SafeDispose(none, [&] { FAIL() << "pre-dispose must not run for null"; });
}

}  // namespace
