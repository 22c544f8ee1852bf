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
//
// Abandoning. An owner that stops waiting says so with Abandon() (a wait that times out does it,
// see TaskWait.h). What an abandoned task leaves behind outside its own memory (a temporary file)
// is removed by the abandon action given to Run: it runs once, on whichever side gets there last,
// on the owner's thread when the task had already ended, else on the worker once the function
// returned. A task whose owner took its result is never abandoned, and the owner tidies up.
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

  // The owner will never read the result (any thread; idempotent). See "Abandoning" above.
  void Abandon();
  bool IsAbandoned() const { return (_settled.load(std::memory_order_acquire) & kAbandoned) != 0; }

 protected:
  explicit TaskBase(std::function<void()> whenAbandoned) : _whenAbandoned(std::move(whenAbandoned)) {}
  void Complete(TaskStatus status);
  std::exception_ptr _exception;

 private:
  static constexpr int kEnded = 1;
  static constexpr int kAbandoned = 2;
  void RunAbandonAction() noexcept;

  std::atomic<TaskStatus> _status{TaskStatus::Running};
  std::atomic<int> _settled{0};  // kEnded and kAbandoned, each set once
  std::function<void()> _whenAbandoned;
  mutable Mutex _mutex;  // pairs the status change with the notification Wait() sleeps on
  mutable std::condition_variable _done;
};

template <class T>
class Task final : public TaskBase {
 public:
  explicit Task(std::function<void()> whenAbandoned = {}) : TaskBase(std::move(whenAbandoned)) {}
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
  explicit Task(std::function<void()> whenAbandoned = {}) : TaskBase(std::move(whenAbandoned)) {}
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

  // The process-wide pool (created on first use): one thread per usable core, 2 to 8.
  static WorkerPool& Shared();

  // The number of worker threads, fixed at construction.
  unsigned Threads() const { return static_cast<unsigned>(_threads.size()); }

  // Thread-safe. Starts `work` on a worker thread and returns its task at once. `whenAbandoned`
  // cleans up after the task if its owner abandons it (any thread; it must not throw).
  template <class T>
  std::shared_ptr<Task<T>> Run(std::function<T()> work, std::function<void()> whenAbandoned = {}) {
    auto task = std::make_shared<Task<T>>(std::move(whenAbandoned));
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
