// The worker task pool and its rule for late tasks.
#include "player/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using player::TaskStatus;
using player::WorkerPool;
using namespace std::chrono_literals;

TEST(WorkerPoolTest, TasksReportTheirValueOrTheirFailure) {
  WorkerPool pool(2);
  auto value = pool.Run<std::string>([] { return std::string("bytes"); });
  auto failure = pool.Run<int>([]() -> int { throw std::runtime_error("no access"); });
  auto nothing = pool.Run<void>([] {});
  value->Wait();
  failure->Wait();
  nothing->Wait();
  EXPECT_TRUE(value->IsCompletedSuccessfully());
  EXPECT_EQ(value->Result(), "bytes");
  EXPECT_TRUE(failure->IsFaulted());
  ASSERT_TRUE(failure->Exception());
  EXPECT_THROW(std::rethrow_exception(failure->Exception()), std::runtime_error);
  EXPECT_EQ(nothing->Status(), TaskStatus::RanToCompletion);
}

TEST(WorkerPoolTest, ATaskDroppedWhileRunningCompletesHarmlessly) {
  WorkerPool pool(2);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto input = std::make_shared<const std::vector<int>>(std::vector<int>(1000, 3));
  auto finished = std::make_shared<std::promise<int>>();
  std::future<int> seen = finished->get_future();
  std::weak_ptr<player::Task<int>> watch;
  {
    auto task = pool.Run<int>([gate, input, finished] {
      gate.wait();
      int sum = 0;
      for (int v : *input) sum += v;
      finished->set_value(sum);
      return sum;
    });
    watch = task;
    input.reset();  // the owner lets go of everything; the task holds what it needs
  }
  EXPECT_FALSE(watch.expired());  // the running task keeps its own state alive
  release.set_value();
  ASSERT_EQ(seen.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(seen.get(), 3000);
  // Once the function has returned the state goes with the job.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(watch.expired());
}

TEST(WorkerPoolTest, WorkFromManyThreadsRunsOnceEachAndQueuedWorkRunsBeforeShutdown) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  std::vector<std::atomic<int>> runs(kThreads * kPerThread);
  {
    WorkerPool pool(3);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
      posters.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i)
          pool.Run<void>([&runs, n = t * kPerThread + i] { runs[n].fetch_add(1); });
      });
    }
    for (auto& poster : posters) poster.join();
  }  // the pool finishes what was queued before its threads end
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

}  // namespace
