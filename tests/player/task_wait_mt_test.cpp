// Routines waiting for worker tasks: the three ends of a wait, the frame in which it ends, and the
// abandoning of a task whose owner stopped waiting (on time-out or because its routine went).
#include "player/TaskWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "player/Routine.h"
#include "player/WorkerPool.h"
#include "support/TestEngine.h"

namespace {

using player::Routine;
using player::TaskWaitEnd;
using player::TaskWaitResult;
using namespace std::chrono_literals;

// A task body that blocks until the test opens its gate.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  void Open() { open.set_value(); }
};

struct TaskWaitTest : ::testing::Test {
  testsupport::TestEngine test;
  player::WorkerPool pool{2};

  // Steps `routine` once per frame of `step` seconds, `frames` times (the first step starts it).
  static void Frames(testsupport::TestEngine& engine, Routine& routine, int frames, double step = 0.1) {
    for (int i = 0; i < frames; ++i) {
      routine.Step();
      engine.RunFrame(step);
    }
  }
};

Routine AwaitOne(std::shared_ptr<player::TaskBase> task, std::optional<float> deadline,
                 std::optional<TaskWaitResult>& result) {
  result = deadline ? co_await player::WaitForTask(task, *deadline) : co_await player::WaitForTask(task);
}

TEST_F(TaskWaitTest, AWaitEndsAsDoneFaultedWithItsTextOrTimedOut) {
  auto done = pool.Run<std::string>([] { return std::string("bytes"); });
  auto faulted = pool.Run<int>([]() -> int { throw std::runtime_error("disk full"); });
  Gate gate;
  auto running = pool.Run<void>([f = gate.opened] { f.wait(); });
  done->Wait();
  faulted->Wait();

  struct Case {
    std::shared_ptr<player::TaskBase> task;
    TaskWaitEnd end;
    std::string text;
  };
  const Case cases[] = {{done, TaskWaitEnd::Done, ""},
                        {faulted, TaskWaitEnd::Faulted, "disk full"},
                        {running, TaskWaitEnd::TimedOut, ""}};
  for (const Case& c : cases) {
    std::optional<TaskWaitResult> result;
    Routine routine = AwaitOne(c.task, test.Engine().RealtimeSinceStartup() + 0.5f, result);
    Frames(test, routine, 10);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->end, c.end);
    EXPECT_EQ(result->faultText, c.text);
    EXPECT_EQ(c.task->IsAbandoned(), c.end == TaskWaitEnd::TimedOut);
  }
  EXPECT_EQ(done->Result(), "bytes");
  gate.Open();
  running->Wait();
}

TEST_F(TaskWaitTest, TheTaskIsTestedOncePerFrameFromTheNextFrameOn) {
  // Completed before the wait starts: the wait still ends in the next frame, not at once.
  auto ready = pool.Run<int>([] { return 7; });
  ready->Wait();
  std::optional<TaskWaitResult> result;
  Routine routine = AwaitOne(ready, std::nullopt, result);
  routine.Step();
  EXPECT_FALSE(result.has_value());
  test.RunFrame();
  routine.Step();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->Done());

  // A time limit ends the wait in the first frame whose time is later than it.
  Gate gate;
  auto slow = pool.Run<void>([f = gate.opened] { f.wait(); });
  std::optional<TaskWaitResult> late;
  const float deadline = test.Engine().RealtimeSinceStartup() + 1.0f;
  Routine waiting = AwaitOne(slow, deadline, late);
  waiting.Step();
  while (!late) {
    EXPECT_LE(test.Engine().RealtimeSinceStartup(), deadline + 0.25f);
    test.RunFrame(0.25);
    waiting.Step();
  }
  EXPECT_EQ(late->end, TaskWaitEnd::TimedOut);
  EXPECT_GT(test.Engine().RealtimeSinceStartup(), deadline);
  EXPECT_LE(test.Engine().RealtimeSinceStartup(), deadline + 0.25f);
  gate.Open();
  slow->Wait();
}

TEST_F(TaskWaitTest, WithoutADeadlineTheWaitEndsOnlyWithTheTask) {
  Gate gate;
  auto slow = pool.Run<int>([f = gate.opened] {
    f.wait();
    return 3;
  });
  std::optional<TaskWaitResult> result;
  Routine routine = AwaitOne(slow, std::nullopt, result);
  Frames(test, routine, 20, 100.0);  // half an hour of virtual time
  EXPECT_FALSE(result.has_value());
  gate.Open();
  slow->Wait();
  Frames(test, routine, 2);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->Done());
  EXPECT_FALSE(slow->IsAbandoned());
}

// The abandon action runs once, on the side that gets there last, and never for a task whose
// result the owner took.
TEST_F(TaskWaitTest, TheAbandonActionRunsOnceOnTheLastSide) {
  const std::thread::id main = std::this_thread::get_id();
  struct Seen {
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{false};
  };

  // Abandoned while it runs: the worker runs the action once the function returned.
  {
    auto seen = std::make_shared<Seen>();
    Gate gate;
    auto task = pool.Run<void>([f = gate.opened] { f.wait(); },
                               [seen, main] {
                                 seen->onMain = std::this_thread::get_id() == main;
                                 ++seen->runs;
                               });
    task->Abandon();
    task->Abandon();
    EXPECT_EQ(seen->runs, 0);
    gate.Open();
    task->Wait();
    for (int i = 0; i < 10000 && seen->runs == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(seen->runs, 1);
    EXPECT_FALSE(seen->onMain);
  }
  // Abandoned after it ended: the owner's call runs it.
  {
    auto seen = std::make_shared<Seen>();
    auto task = pool.Run<int>([] { return 1; },
                              [seen, main] {
                                seen->onMain = std::this_thread::get_id() == main;
                                ++seen->runs;
                              });
    task->Wait();
    task->Abandon();
    task->Abandon();
    EXPECT_EQ(seen->runs, 1);
    EXPECT_TRUE(seen->onMain);
  }
  // Awaited to its end: the owner took the result, nothing is abandoned.
  {
    auto seen = std::make_shared<Seen>();
    auto task = pool.Run<int>([] { return 1; }, [seen] { ++seen->runs; });
    std::optional<TaskWaitResult> result;
    Routine routine = AwaitOne(task, test.Engine().RealtimeSinceStartup() + 60.0f, result);
    task->Wait();
    Frames(test, routine, 3);
    ASSERT_TRUE(result && result->Done());
    EXPECT_EQ(seen->runs, 0);
    EXPECT_FALSE(task->IsAbandoned());
  }
}

TEST_F(TaskWaitTest, ARoutineStoppedWhileItWaitsAbandonsItsTask) {
  auto runs = std::make_shared<std::atomic<int>>(0);
  Gate gate;
  auto task = pool.Run<void>([f = gate.opened] { f.wait(); }, [runs] { ++*runs; });
  {
    std::optional<TaskWaitResult> result;
    Routine routine = AwaitOne(task, std::nullopt, result);
    Frames(test, routine, 3);
    EXPECT_FALSE(task->IsAbandoned());
  }  // the routine is destroyed while it waits
  EXPECT_TRUE(task->IsAbandoned());
  gate.Open();
  task->Wait();
  for (int i = 0; i < 10000 && *runs == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(*runs, 1);
}

Routine AwaitBoth(std::vector<std::shared_ptr<player::TaskBase>> tasks, float deadline,
                  std::vector<TaskWaitResult>& results, std::uint64_t& frame,
                  testsupport::TestEngine& engine) {
  results = co_await player::WaitForTasks(std::move(tasks), deadline);
  frame = engine.Engine().FrameCount();
}

TEST_F(TaskWaitTest, SeveralTasksAreAwaitedTogetherWithOneOutcomeEach) {
  Gate first, second;
  auto a = pool.Run<int>([f = first.opened] {
    f.wait();
    return 1;
  });
  auto b = pool.Run<int>([f = second.opened] {
    f.wait();
    return 2;
  });

  // Both complete: the wait ends once the later one did.
  std::vector<TaskWaitResult> results;
  std::uint64_t endedAt = 0;
  Routine routine = AwaitBoth({a, b}, test.Engine().RealtimeSinceStartup() + 60.0f, results, endedAt, test);
  first.Open();
  a->Wait();
  Frames(test, routine, 3);
  EXPECT_TRUE(results.empty());  // the second still runs
  second.Open();
  b->Wait();
  const std::uint64_t completedBy = test.Engine().FrameCount();
  Frames(test, routine, 3);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].Done());
  EXPECT_TRUE(results[1].Done());
  EXPECT_EQ(endedAt, completedBy);

  // One still runs at the time limit: it alone is timed out and abandoned.
  Gate third;
  auto c = pool.Run<int>([f = third.opened] {
    f.wait();
    return 3;
  });
  auto d = pool.Run<int>([] { return 4; });
  d->Wait();
  Routine limited = AwaitBoth({c, d}, test.Engine().RealtimeSinceStartup() + 0.5f, results, endedAt, test);
  Frames(test, limited, 10);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].end, TaskWaitEnd::TimedOut);
  EXPECT_TRUE(results[1].Done());
  EXPECT_TRUE(c->IsAbandoned());
  EXPECT_FALSE(d->IsAbandoned());
  third.Open();
  c->Wait();
}

}  // namespace
