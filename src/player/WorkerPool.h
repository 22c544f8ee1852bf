#pragma once
// The worker task pool: blocking work (file reads and writes, cipher passes, patching) runs here
// while the main thread tests the task once per frame.
//
// The rule for late tasks. An owner may stop waiting for a task (its time limit passed) and drop
// it while the task still runs. So a task owns everything it touches: its function holds its
// inputs by value or through shared pointers to data nobody changes afterwards, it writes only into
// its own result, and a task that writes files writes to a path of its own that the owner renames
// into place on the main thread after the task completed. The task's shared state lives until the
// function returns, whoever still holds the Task; a dropped task finishes quietly and its result is
// never read. Nothing else a task uses is released or reused by the owner while it may still run.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "player/Mutex.h"

namespace player {

enum class TaskStatus { Running, RanToCompletion, Faulted };

class TaskBase {
 public:
  virtual ~TaskBase() = default;
  TaskStatus Status() const { return _status.load(std::memory_order_acquire); }
  bool IsCompleted() const { return Status() != TaskStatus::Running; }
  bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
  bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
  // The failure of a faulted task (read after IsCompleted()).
  std::exception_ptr Exception() const { return _exception; }
  // Blocks the caller until the task completed; for tests and shutdown only.
  void Wait() const;

 protected:
  void Complete(TaskStatus status);
  std::exception_ptr _exception;

 private:
  std::atomic<TaskStatus> _status{TaskStatus::Running};
  mutable Mutex _mutex;  // pairs the status change with the notification Wait() sleeps on
  mutable std::condition_variable _done;
};

template <class T>
class Task final : public TaskBase {
 public:
  // The value of a task that ran to completion (read only after IsCompletedSuccessfully()).
  T& Result() { return *_result; }
  void Run(const std::function<T()>& work) {
    try {
      _result.emplace(work());
      Complete(TaskStatus::RanToCompletion);
    } catch (...) {
      _exception = std::current_exception();
      Complete(TaskStatus::Faulted);
    }
  }

 private:
  std::optional<T> _result;
};

template <>
class Task<void> final : public TaskBase {
 public:
  void Run(const std::function<void()>& work) {
    try {
      work();
      Complete(TaskStatus::RanToCompletion);
    } catch (...) {
      _exception = std::current_exception();
      Complete(TaskStatus::Faulted);
    }
  }
};

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process-wide pool (created on first use).
  static WorkerPool& Shared();

  // Thread-safe. Starts `work` on a worker thread and returns its task at once.
  template <class T>
  std::shared_ptr<Task<T>> Run(std::function<T()> work) {
    auto task = std::make_shared<Task<T>>();
    Enqueue([task, work = std::move(work)] { task->Run(work); });
    return task;
  }

 private:
  void Enqueue(std::function<void()> job);
  void WorkerLoop();

  Mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs GUARDED_BY(_mutex);
  std::vector<std::thread> _threads;
  bool _stopping GUARDED_BY(_mutex) = false;
};

}  // namespace player
