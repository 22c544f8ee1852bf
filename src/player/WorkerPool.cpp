#include "player/WorkerPool.h"

#include <algorithm>

#include "player/UsableCores.h"

namespace player {

void TaskBase::Wait() const {
  UniqueLock lock(_mutex);
  while (!IsCompleted()) lock.Wait(_done);
}

void TaskBase::Complete(TaskStatus status) {
  // NOTE: the end is marked for Abandon() before the status is published, so an owner that saw
  // the task completed and abandons it afterwards is always the last side and runs the action.
  if (_settled.fetch_or(kEnded, std::memory_order_acq_rel) & kAbandoned) RunAbandonAction();
  {
    MutexLock lock(_mutex);
    _status.store(status, std::memory_order_release);
  }
  _done.notify_all();
}

void TaskBase::Abandon() {
  // NOTE: the side that finds the other's mark already set is the last one, and cleans up.
  const int before = _settled.fetch_or(kAbandoned, std::memory_order_acq_rel);
  if (before == kEnded) RunAbandonAction();
}

void TaskBase::RunAbandonAction() noexcept {
  if (!_whenAbandoned) return;
  try {
    _whenAbandoned();
  } catch (...) {  // NOLINT(bugprone-empty-catch): an abandoned task has nobody left to tell
  }
  _whenAbandoned = nullptr;
}

WorkerPool::WorkerPool(unsigned threads) {
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) _threads.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    MutexLock lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  for (auto& thread : _threads) thread.join();
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(std::clamp(UsableCores(), 2u, 8u));
  return pool;
}

void WorkerPool::Enqueue(std::function<void()> job) {
  {
    MutexLock lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void WorkerPool::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      UniqueLock lock(_mutex);
      while (!_stopping && _jobs.empty()) lock.Wait(_wake);
      if (_jobs.empty()) return;  // stopping, and nothing left to run
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
  }
}

}  // namespace player
