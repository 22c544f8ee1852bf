// The retry runner's cycles: operator counts, growing limits, checker and choice callback.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/operators/HybridDataOperator.h"
#include "launcher/WaitUntilSuccess.h"
#include "player/Engine.h"

using namespace OrvelHybrid;

namespace {

// Succeeds or not at once, as told; records the limits it was built with.
class FixedOperator final : public HybridDataOperator {
 public:
  // The last base argument switches the input check off; the retry count and timeout are only
  // passed on, as the tests read them from the built list.
  FixedOperator(bool succeed, int retry, float timeout)
      : HybridDataOperator(retry, timeout, false), _succeed(succeed) {}

 protected:
  std::string LogTag() const override { return "FixedOperator"; }
  // The co_return makes this a coroutine although it never waits. When it ends without Succeed
  // having been called, the operator counts as failed.
  player::Routine OperationAction() override {
    if (_succeed) Succeed();
    co_return;
  }

 private:
  bool _succeed;
};

struct Built {
  int retry;
  int timeout;
};

// The clock is declared before the engine because the engine is constructed from it.
struct RunnerTest : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  std::vector<Built> built;
  int choices = 0;

  // Succeeds for the operator number `passAt` (1-based over the whole run; 0 never).
  WaitUntilSuccess<FixedOperator>::OperatorGetter Getter(int passAt) {
    // The entry is added before the size is compared, so the first operator has number 1. With
    // passAt 0 the comparison can never hold.
    return [this, passAt](int r, int t) {
      built.push_back({r, t});
      return std::make_shared<FixedOperator>(static_cast<int>(built.size()) == passAt, r,
                                             static_cast<float>(t));
    };
  }
  // Answers "try again" `againCount` times, then "stop".
  WaitUntilSuccess<FixedOperator>::ChooseFinishOrNot Chooser(int againCount) {
    // The callback is answered at once, and true means stop. With againCount 2 the first two
    // questions get false and the third gets true, which makes three cycles.
    return [this, againCount](const std::string&, std::function<void(bool)> callback) {
      ++choices;
      callback(choices > againCount);
    };
  }
  // Steps the routine each time the engine checks the condition, until it is done. A failed
  // assertion here leaves only this helper, not the calling test.
  void Run(player::Routine routine) {
    engine.RunUntil([&] { return !routine.Step(); }, 600, 0.05);
    ASSERT_TRUE(routine.Done());
  }
};

TEST_F(RunnerTest, FloorsAndGrowthPerCycle) {
  // The values -1 and 0 lie below the floors and are raised to them. Three cycles of three
  // operators make nine, and i / 3 below is the cycle: retries grow 3, 5, 7 and timeouts 30, 40,
  // 50.
  Run(WaitUntilSuccess<FixedOperator>::Run(Getter(0), nullptr, Chooser(2), -1, -1, 0, 0, -1));
  ASSERT_EQ(built.size(), 9u);
  const int expected[3][2] = {{3, 30}, {5, 40}, {7, 50}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(built[i].retry, expected[i / 3][0]) << i;
    EXPECT_EQ(built[i].timeout, expected[i / 3][1]) << i;
  }
  EXPECT_EQ(choices, 3);
}

TEST_F(RunnerTest, WantedRetryAboveFloorGrowsByTwo) {
  // A wish of 15 is above the floor of 3 and is kept. Indices 0, 3 and 6 are the first operators
  // of the three cycles.
  Run(WaitUntilSuccess<FixedOperator>::Run(Getter(0), nullptr, Chooser(2), 15, -1, -1, -1, -1));
  EXPECT_EQ(built[0].retry, 15);
  EXPECT_EQ(built[3].retry, 17);
  EXPECT_EQ(built[6].retry, 19);
}

TEST_F(RunnerTest, SecondOperatorPassesAndNoChoiceIsAsked) {
  Run(WaitUntilSuccess<FixedOperator>::Run(Getter(2), nullptr, Chooser(5), -1, -1, -1, -1, -1));
  EXPECT_EQ(built.size(), 2u);
  EXPECT_EQ(choices, 0);
}

TEST_F(RunnerTest, RejectedResultBuildsNextWithSameLimits) {
  int checked = 0;
  // Every operator succeeds, but the checker turns the first down and takes the second. A
  // rejection moves on to the next operator within the same cycle, so the limits do not grow.
  auto checker = [&](FixedOperator&) { return ++checked == 2; };
  auto getter = [this](int r, int t) {
    built.push_back({r, t});
    return std::make_shared<FixedOperator>(true, r, static_cast<float>(t));
  };
  Run(WaitUntilSuccess<FixedOperator>::Run(getter, checker, Chooser(5), -1, -1, -1, -1, -1));
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[1].retry, built[0].retry);
  EXPECT_EQ(built[1].timeout, built[0].timeout);
}

TEST_F(RunnerTest, ThrowingCheckerCountsAsFailedCycleAfterCycle) {
  // The return type is spelled out because a body that only throws would be deduced as void. Both
  // cycles use up their three operators, giving six in all.
  auto checker = [](FixedOperator&) -> bool { throw std::runtime_error("bad answer"); };
  auto getter = [this](int r, int t) {
    built.push_back({r, t});
    return std::make_shared<FixedOperator>(true, r, static_cast<float>(t));
  };
  Run(WaitUntilSuccess<FixedOperator>::Run(getter, checker, Chooser(1), -1, -1, -1, -1, -1));
  EXPECT_EQ(built.size(), 6u);
  EXPECT_EQ(choices, 2);
}

TEST_F(RunnerTest, GetterReturningNoneMakesFailedCycle) {
  int calls = 0;
  auto getter = [&](int, int) -> std::shared_ptr<FixedOperator> {
    ++calls;
    return nullptr;
  };
  Run(WaitUntilSuccess<FixedOperator>::Run(getter, nullptr, Chooser(0), -1, -1, -1, -1, -1));
  // A null operator still uses up its slot: three calls, then the cycle has failed and one choice
  // is asked.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(choices, 1);
}

TEST_F(RunnerTest, ChoiceAnsweredLaterByButtonWaitsFrameByFrame) {
  std::function<void(bool)> pending;
  // Only stores the callback, as a dialog waiting for a button would, so the routine stays
  // suspended until the test answers.
  auto chooser = [&](const std::string&, std::function<void(bool)> callback) { pending = callback; };
  player::Routine routine =
      WaitUntilSuccess<FixedOperator>::Run(Getter(4), nullptr, chooser, -1, -1, -1, -1, -1);
  // Stops as soon as the question has been asked, or when the routine ends early, which the
  // assertion below then reports.
  engine.RunUntil([&] { return !routine.Step() || pending; }, 10, 0.05);
  ASSERT_TRUE(pending);
  EXPECT_EQ(built.size(), 3u);
  for (int i = 0; i < 20; ++i) {  // nothing moves while the dialog is open
    routine.Step();
    engine.RunFrame(0.1);
  }
  EXPECT_EQ(built.size(), 3u);
  // False asks for another cycle. The routine goes on when Run steps it again, and the fourth
  // operator, built with the second cycle's retry count of 5, passes.
  pending(false);
  Run(std::move(routine));
  EXPECT_EQ(built.size(), 4u);
  EXPECT_EQ(built[3].retry, 5);
}

// The thin call form: limits by name, the getter from fixed inputs, the passing operator as value.

// Built from one input and the runner's three settings; the operators numbered PassFrom and later
// succeed (none when it is 0), and none can be built from the input "unbuildable".
class NumberedOperator final : public HybridDataOperator {
 public:
  // The number is taken in the initializer list, before the input is looked at, so even an
  // operator whose constructor throws uses one up.
  NumberedOperator(std::string input, int retry, float timeout, bool checkInput)
      : HybridDataOperator(retry, timeout, checkInput), Input(std::move(input)), Number(++Built) {
    if (Input == "unbuildable") throw std::runtime_error("no key configured");
  }
  std::string Input;
  int Number;
  static inline int Built = 0;
  static inline int PassFrom = 0;

 protected:
  std::string LogTag() const override { return "NumberedOperator"; }
  player::Routine OperationAction() override {
    // Without the first condition a PassFrom of 0 would let every operator succeed, as numbers
    // start at 1.
    if (PassFrom > 0 && Number >= PassFrom) Succeed();
    co_return;
  }
};

struct CallFormTest : RunnerTest {
  using Runner = WaitUntilSuccess<NumberedOperator>;
  // Numbering restarts for each test, but PassFrom keeps its value from the test before, so each
  // test that runs operators sets it itself.
  void SetUp() override { NumberedOperator::Built = 0; }

  std::shared_ptr<NumberedOperator> RunForPassed(Runner::OperatorGetter getter, Runner::ResultChecker checker,
                                                 int againCount) {
    std::shared_ptr<NumberedOperator> passed;
    // The coroutine reads its captures through the lambda object, so the lambda is held in a named
    // local that lives until Run has finished. If the run ends without a passing operator, passed
    // is null.
    auto run = [&]() -> player::Routine {
      passed = co_await Runner::RunForPassed(std::move(getter), std::move(checker), Chooser(againCount));
    };
    Run(run());
    return passed;
  }
};

TEST_F(RunnerTest, NamedLimitsAreRaisedToTheFloorsLikeThePositionalOnes) {
  struct Case {
    RetryLimits limits;
    Built firstCycle, secondCycle;
    std::size_t perCycle;
  };
  // Each row changes some limits and leaves the rest at their defaults. For example, a timeout of
  // 45 with growth 15 gives 45 and then 60, while the retry count still goes from 3 to 5.
  const Case cases[] = {
      {{}, {3, 30}, {5, 40}, 3},
      {{.operationRetry = 15}, {15, 30}, {17, 40}, 3},
      {{.operationTimeout = 45, .timeoutGrowth = 15}, {3, 45}, {5, 60}, 3},
      {{.retryGrowth = 4, .workerCount = 5}, {3, 30}, {7, 40}, 5},
  };
  for (const Case& c : cases) {
    built.clear();
    choices = 0;
    Run(WaitUntilSuccess<FixedOperator>::Run(Getter(0), nullptr, Chooser(1), c.limits));
    // Chooser(1) allows exactly two cycles, so front belongs to the first and back to the second.
    ASSERT_EQ(built.size(), 2 * c.perCycle);
    EXPECT_EQ(built.front().retry, c.firstCycle.retry);
    EXPECT_EQ(built.front().timeout, c.firstCycle.timeout);
    EXPECT_EQ(built.back().retry, c.secondCycle.retry);
    EXPECT_EQ(built.back().timeout, c.secondCycle.timeout);
  }
}

TEST_F(CallFormTest, OperatorsAreBuiltFromTheInputsWithTheCycleLimitsAndInputCheckOn) {
  std::vector<std::shared_ptr<NumberedOperator>> seen;
  const Runner::OperatorGetter operators = Runner::Operators(std::string("m"));
  // Wraps the ready-made getter to keep hold of every operator it builds, so that their settings
  // can be read after the run.
  Runner::OperatorGetter getter = [&](int r, int t) {
    seen.push_back(operators(r, t));
    return seen.back();
  };
  // The three operators of the first cycle fail, and number 4 passes as the first of the second
  // cycle, with the grown limits.
  NumberedOperator::PassFrom = 4;
  ASSERT_TRUE(RunForPassed(getter, nullptr, 5));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0]->Input, "m");
  EXPECT_EQ(seen[0]->RetryCount, 3);
  EXPECT_EQ(seen[0]->Timeout, 30.0f);
  EXPECT_TRUE(seen[0]->CheckInput);
  EXPECT_EQ(seen[3]->RetryCount, 5);  // the second cycle
  EXPECT_EQ(seen[3]->Timeout, 40.0f);

  // A constructor that throws gives no operator: the slot is skipped, the cycle fails.
  EXPECT_EQ(Runner::Operators(std::string("unbuildable"))(3, 30), nullptr);
}

TEST_F(CallFormTest, TheValueIsTheOperatorThatPassedItsChecker) {
  // Every operator from the second on succeeds; the checker takes the third.
  NumberedOperator::PassFrom = 2;
  // Number 1 fails by itself, 2 succeeds but is rejected and 3 is accepted. All three belong to
  // the first cycle, so no choice is asked.
  const std::shared_ptr<NumberedOperator> passed = RunForPassed(
      Runner::Operators(std::string("x")), [](NumberedOperator& op) { return op.Number == 3; }, 5);
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->Number, 3);
  EXPECT_TRUE(passed->Success());
  EXPECT_EQ(choices, 0);
}

TEST_F(CallFormTest, NoValueWhenTheChoiceEndedTheRun) {
  NumberedOperator::PassFrom = 0;
  // The first question is answered with another try and the second with stop: two cycles of three
  // operators, two choices and no operator to return.
  EXPECT_EQ(RunForPassed(Runner::Operators(std::string("x")), nullptr, 1), nullptr);
  EXPECT_EQ(NumberedOperator::Built, 6);  // two cycles
  EXPECT_EQ(choices, 2);
}

}  // namespace
