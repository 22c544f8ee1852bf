// The thread pool's one-shot timed wait on the engine's clock: virtual time in tests, real time on
// a system clock, firing once on a worker thread unless cancelled.
#include "player/net/TimedWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/Engine.h"
#include "support/TestEngine.h"

namespace {

using player::TimedWait;
using State = player::TimedWait::State;
using namespace std::chrono_literals;

// Counts calls of actions that run on other threads; waits (bounded) for a number of them.
class Calls {
 public:
  // The returned function holds a bare pointer to this object, so the object must outlive any wait
  // that can still fire it. Count and thread are set together under the lock, so a woken waiter
  // sees both.
  std::function<void()> Action() {
    return [this] {
      std::lock_guard lock(_mutex);
      ++_count;
      _thread = std::this_thread::get_id();
      _changed.notify_all();
    };
  }
  // Returns false after 30 s. More calls than asked for also satisfy it, so a test that wants an
  // exact number checks Count as well.
  bool WaitFor(int count) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, 30s, [&] { return _count >= count; });
  }
  int Count() {
    std::lock_guard lock(_mutex);
    return _count;
  }
  // The thread of the latest call; a default id, equal to no running thread, before the first.
  std::thread::id Thread() {
    std::lock_guard lock(_mutex);
    return _thread;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  int _count = 0;
  std::thread::id _thread;
};

TEST(TimedWaitTest, FiresOnceWhenVirtualTimePassesItsDueTime) {
  testsupport::TestEngine engine;
  Calls calls;
  auto wait = TimedWait::Start(12.0, calls.Action());
  EXPECT_DOUBLE_EQ(wait->DueTime(), 12.0);

  ASSERT_TRUE(engine.RunUntil([&] { return engine.Now() >= 11.5; }, 20, 0.1));
  // Without this, Pending might only mean that the timer had not yet looked at the new time.
  TimedWait::WaitForTimerCheck();
  EXPECT_EQ(wait->GetState(), State::Pending);
  EXPECT_EQ(calls.Count(), 0);

  // Six steps of 0.1 s from 11.5 s lead to about 12.1 s.
  engine.RunFrames(6, 0.1);  // past 12 s
  TimedWait::WaitForTimerCheck();
  EXPECT_EQ(wait->GetState(), State::Fired);
  // Fired does not mean that the action has already run on its worker, so the call is waited for
  // separately.
  ASSERT_TRUE(calls.WaitFor(1));
  EXPECT_NE(calls.Thread(), std::this_thread::get_id());
  EXPECT_FALSE(wait->Cancel());  // too late

  // Another 20 virtual seconds, longer than the original 12, so a wait that repeated would show a
  // second call.
  engine.RunFrames(200, 0.1);
  TimedWait::WaitForTimerCheck();
  EXPECT_EQ(calls.Count(), 1);
}

TEST(TimedWaitTest, AdvancingTheClockOutsideAFrameIsSeenToo) {
  testsupport::TestEngine engine;
  Calls calls;
  auto soon = TimedWait::Start(0, calls.Action());
  auto later = TimedWait::Start(5, calls.Action());
  ASSERT_TRUE(calls.WaitFor(1));  // due at once
  EXPECT_EQ(soon->GetState(), State::Fired);
  // 4.5 s is short of the 5 s wait; the further 1 s below makes 5.5 s and passes it. No frame runs
  // in between, so the clock's own change has to wake the timer.
  engine.Clock().Advance(4.5);
  TimedWait::WaitForTimerCheck();
  EXPECT_EQ(later->GetState(), State::Pending);
  engine.Clock().Advance(1);
  ASSERT_TRUE(calls.WaitFor(2));
  EXPECT_EQ(later->GetState(), State::Fired);
}

TEST(TimedWaitTest, ACancelledWaitNeverFires) {
  testsupport::TestEngine engine;
  Calls calls;
  auto cancelled = TimedWait::Start(12.0, calls.Action());
  // The control: it has the same due time, so once its call has come the cancelled wait would have
  // been due as well.
  auto kept = TimedWait::Start(12.0, calls.Action());
  engine.RunFrames(60, 0.1);
  EXPECT_TRUE(cancelled->Cancel());
  // Only the call that actually stops the wait gets true; repeating it gives false.
  EXPECT_FALSE(cancelled->Cancel());
  engine.RunFrames(100, 0.1);
  TimedWait::WaitForTimerCheck();
  ASSERT_TRUE(calls.WaitFor(1));
  EXPECT_EQ(cancelled->GetState(), State::Cancelled);
  EXPECT_EQ(kept->GetState(), State::Fired);
  EXPECT_EQ(calls.Count(), 1);
}

TEST(TimedWaitTest, CancellingWhileTheTimeComesEitherStopsOrFiresEachWaitOnce) {
  testsupport::TestEngine engine;
  constexpr int kCount = 200;
  // Each counter has its own allocation because atomics cannot be moved, and the actions keep raw
  // pointers that must survive the vector's growth.
  std::vector<std::unique_ptr<std::atomic<int>>> runs;
  std::vector<std::shared_ptr<TimedWait>> waits;
  for (int i = 0; i < kCount; ++i) {
    runs.push_back(std::make_unique<std::atomic<int>>(0));
    waits.push_back(TimedWait::Start(1.0, [run = runs.back().get()] { run->fetch_add(1); }));
  }
  std::vector<char> cancelled(kCount, 0);
  // Races with the Advance below, which makes all 200 waits due. How many are cancelled varies
  // from run to run, so the test checks only that Cancel's answer, the final state and the number
  // of runs agree. The results are read after join, so they need no lock.
  std::thread canceller([&] {
    for (int i = 0; i < kCount; ++i) cancelled[i] = waits[i]->Cancel() ? 1 : 0;
  });
  engine.Clock().Advance(2.0);
  canceller.join();
  TimedWait::WaitForTimerCheck();

  int fired = 0;
  for (int i = 0; i < kCount; ++i) {
    const State state = waits[i]->GetState();
    EXPECT_EQ(state, cancelled[i] ? State::Cancelled : State::Fired) << i;
    if (state == State::Fired) ++fired;
  }
  // Fired functions run on the pool; wait for them, then every wait ran at most once.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto ranSoFar = [&] {
    int total = 0;
    for (const auto& run : runs) total += run->load();
    return total;
  };
  while (ranSoFar() < fired && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // The loop above may also end at its deadline, so the total is checked here and then each wait
  // on its own.
  EXPECT_EQ(ranSoFar(), fired);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[i]->load(), cancelled[i] ? 0 : 1) << i;
}

TEST(TimedWaitTest, OnARealClockItFiresAfterRealTime) {
  player::Engine engine(std::make_shared<player::SystemClock>());
  Calls calls;
  // No frames are run in this test: on the system clock the timer has to wake by itself.
  auto wait = TimedWait::Start(0.05, calls.Action());
  ASSERT_TRUE(calls.WaitFor(1));
  EXPECT_EQ(wait->GetState(), State::Fired);
  EXPECT_GE(engine.GetClock().RealtimeSeconds(), wait->DueTime());
}

TEST(TimedWaitTest, WaitsOfADestroyedEngineAreDropped) {
  Calls calls;
  // Declared outside the block so that its state can be read once the engine is gone.
  std::shared_ptr<TimedWait> wait;
  {
    testsupport::TestEngine engine;
    wait = TimedWait::Start(1.0, calls.Action());
  }
  TimedWait::WaitForTimerCheck();
  EXPECT_EQ(wait->GetState(), State::Dropped);
  EXPECT_FALSE(wait->Cancel());

  // A new engine (perhaps at the same address) starts from its own clock.
  testsupport::TestEngine next;
  auto fresh = TimedWait::Start(1.0, calls.Action());
  // Eleven steps of 0.1 s make 1.1 s, just past the wait. The count of 1 below then belongs to
  // this wait alone, as the dropped one never ran.
  next.RunFrames(11, 0.1);
  ASSERT_TRUE(calls.WaitFor(1));
  EXPECT_EQ(fresh->GetState(), State::Fired);
  EXPECT_EQ(calls.Count(), 1);
}

}  // namespace
