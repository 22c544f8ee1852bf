// OrvelThreadUtils on a test engine: where code runs, what the posted tasks deliver, and that no
// task is left waiting for ever when the main thread's context goes.
#include "data/util/OrvelThreadUtils.h"

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEngine.h"

namespace {

using OrvelHot::InvalidOperationError;
using OrvelHot::OrvelThreadUtils;

// The failure a faulted task holds, as its message and whether it is of type E.
template <class E>
std::string FailureOf(const player::TaskBase& task) {
  // Rethrowing is how the type inside an exception_ptr can be tested. The pointer must not be
  // null, so the task has to be faulted before this is called.
  try {
    std::rethrow_exception(task.Exception());
  } catch (const E& e) {
    return e.what();
  } catch (...) {
    return "<another type>";
  }
}

TEST(OrvelThreadUtilsTest, RunningOnTheMainThreadInAFrameStepAndNotInAWorkerTask) {
  testsupport::TestEngine engine;
  // s_MainThreadId is static and shared by the tests, so each test captures again after making its
  // own engine.
  OrvelThreadUtils::CaptureMainThreadInfo();
  EXPECT_EQ(OrvelThreadUtils::s_MainThreadId.load(), std::this_thread::get_id());
  const OrvelThreadUtils utils;
  int frameSteps = 0, onMain = 0;
  engine.Engine().AddFramePump([&] {
    ++frameSteps;
    // The bool adds 1 or 0, so onMain reaches the number of steps only if every step saw the main
    // thread.
    onMain += utils.IsRunningOnMainThread();
  });
  engine.RunFrames(2);
  EXPECT_EQ(frameSteps, 2);
  EXPECT_EQ(onMain, 2);

  // The worker gets its own copy of utils. Success is checked before the result, so that a failed
  // task is not taken for the answer false.
  auto task = player::WorkerPool::Shared().Run<bool>([utils] { return utils.IsRunningOnMainThread(); });
  task->Wait();
  ASSERT_TRUE(task->IsCompletedSuccessfully());
  EXPECT_FALSE(task->Result());
}

TEST(OrvelThreadUtilsTest, AThrowingFunctionFaultsItsTaskAndTheMainThreadGoesOn) {
  testsupport::TestEngine engine;
  OrvelThreadUtils::CaptureMainThreadInfo();
  const OrvelThreadUtils utils;
  auto failing = utils.PostAsync<int>([]() -> int { throw std::runtime_error("no score yet"); });
  // Queued behind the throwing function and run in the same frame: an exception that escaped into
  // the queue's loop would keep this one from finishing.
  auto after = utils.PostAsync<int>([] { return 7; });
  EXPECT_FALSE(failing->IsCompleted()) << "posted on the main thread, yet run inline";
  engine.RunFrame();
  ASSERT_TRUE(failing->IsFaulted());
  EXPECT_EQ(FailureOf<std::runtime_error>(*failing), "no score yet");
  ASSERT_TRUE(after->IsCompletedSuccessfully());
  EXPECT_EQ(after->Result(), 7);

  // A later post must still work, so the failure has not stopped the queue for the following
  // frames either.
  auto next = utils.PostAsync([] {});
  engine.RunFrame();
  EXPECT_TRUE(next->IsCompletedSuccessfully());
}

TEST(OrvelThreadUtilsTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder) {
  testsupport::TestEngine engine;
  OrvelThreadUtils::CaptureMainThreadInfo();
  const OrvelThreadUtils utils;
  std::vector<int> order;  // written on the main thread only
  std::vector<std::thread::id> threads;
  std::atomic<bool> done{false};
  std::string stateful, failure;
  std::thread poster([&] {
    std::vector<std::shared_ptr<player::Task<void>>> tasks;
    for (int i = 0; i < 50; ++i) {
      // i is copied because the loop moves on before the main thread runs the task; a reference
      // would be read too late.
      tasks.push_back(utils.PostAsync([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      }));
    }
    // The form with a state shares the queue with the plain form: its 100 has to arrive after the
    // numbers 0 to 49.
    auto withState =
        utils.PostAsync([&](std::any state) { order.push_back(std::any_cast<int>(state)); }, std::any(100));
    // any_cast needs the exact type, so the state is built as a std::string and not passed as a
    // bare literal.
    auto echo = utils.PostAsync<std::string>(
        [](std::any state) { return std::any_cast<std::string>(state) + "!"; }, std::any(std::string("hi")));
    auto empty = utils.PostAsync(std::function<void()>());
    // This thread waits on the main thread's work while the main thread runs its frames.
    echo->Wait();
    stateful = echo->Result();
    failure = FailureOf<OrvelHot::ArgumentNullError>(*empty);
    // done is set after these waits, so the main thread keeps running frames until the posted work
    // has finished.
    for (auto& task : tasks) task->Wait();
    withState->Wait();
    done = true;
  });
  // The frames have to run before the join: the poster is waiting for work that only they carry
  // out, so joining first would block both threads.
  EXPECT_TRUE(engine.RunUntil([&] { return done.load(); }, 30));
  poster.join();
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  expected.push_back(100);
  // Reading the vector here needs no lock, as the main thread wrote it and the poster has ended.
  EXPECT_EQ(order, expected);
  // The function with a state does not record its thread, hence 50 entries and not 51.
  EXPECT_EQ(threads, std::vector<std::thread::id>(50, std::this_thread::get_id()));
  EXPECT_EQ(stateful, "hi!");
  EXPECT_EQ(failure, "Value cannot be null.");
}

TEST(OrvelThreadUtilsTest, TasksEndFaultedWhenTheMainThreadsContextIsGone) {
  const OrvelThreadUtils utils;
  std::shared_ptr<player::Task<int>> pending;
  {
    testsupport::TestEngine engine;
    OrvelThreadUtils::CaptureMainThreadInfo();
    // No frame runs in this block, so the function is still queued when the engine is destroyed.
    // The task must then end faulted, or a caller waiting on it would hang.
    pending = utils.PostAsync<int>([] { return 1; });
  }  // the engine goes before a frame drained its queue
  ASSERT_TRUE(pending->IsFaulted());
  EXPECT_NE(FailureOf<InvalidOperationError>(*pending).find("context is gone"), std::string::npos);
  // Posting after the engine has gone does not throw to the caller; the failure arrives in the
  // returned task, in the same form as for the pending one.
  const auto late = utils.PostAsync([] {});
  ASSERT_TRUE(late->IsFaulted());
  EXPECT_NE(FailureOf<InvalidOperationError>(*late).find("context is gone"), std::string::npos);
}

TEST(OrvelThreadUtilsTest, OnlyTheEnginesThreadCanBeCaptured) {
  testsupport::TestEngine engine;
  // The check has to sit inside the thread function, because an exception leaving it would end the
  // whole program through std::terminate.
  std::thread other([] { EXPECT_THROW(OrvelThreadUtils::CaptureMainThreadInfo(), InvalidOperationError); });
  other.join();
  // The refused attempt must not get in the way of a proper capture from the engine's own thread.
  OrvelThreadUtils::CaptureMainThreadInfo();
  EXPECT_EQ(OrvelThreadUtils::s_MainThreadId.load(), std::this_thread::get_id());
}

}  // namespace
