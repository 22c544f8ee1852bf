#pragma once
// Waiting for worker tasks inside a routine. `co_await WaitForTask(task, deadline)` tests the task
// once per frame, the first time in the next frame, and ends as
//   - Done: the task ran to completion; its Result() may be taken now;
//   - Faulted: its function threw; `faultText` says what (ExceptionText);
//   - TimedOut: real time on the engine clock (as a float, the operators' measure) passed the
//     deadline first. The task is abandoned (TaskBase::Abandon): its result is never read, and
//     it finishes on its own under the rule of WorkerPool.h.
// Without a deadline the wait ends only with the task. WaitForTasks waits for several tasks
// together (until every one completed, or the deadline passed) and gives one outcome each. A
// routine stopped while it waits abandons its tasks the same way. Main thread only.
#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/Routine.h"
#include "player/WorkerPool.h"

namespace player {

enum class TaskWaitEnd { Done, Faulted, TimedOut };

struct TaskWaitResult {
  TaskWaitEnd end = TaskWaitEnd::TimedOut;
  std::string faultText;  // the exception's text for Faulted, else empty
  bool Done() const { return end == TaskWaitEnd::Done; }
};

class TasksAwaiter {
 public:
  TasksAwaiter(std::vector<std::shared_ptr<TaskBase>> tasks, std::optional<float> deadline);
  TasksAwaiter(TasksAwaiter&& other) noexcept;
  TasksAwaiter(const TasksAwaiter&) = delete;
  TasksAwaiter& operator=(const TasksAwaiter&) = delete;
  TasksAwaiter& operator=(TasksAwaiter&&) = delete;
  // NOTE: a routine destroyed while it waits destroys this awaiter unresumed: its tasks are
  // abandoned, so an owner that is gone never leaves a task with nobody to tidy up after it.
  ~TasksAwaiter();

  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    SetRoutineWait(h, Ready());
  }
  std::vector<TaskWaitResult> await_resume();

 private:
  std::function<bool()> Ready() const;

  std::vector<std::shared_ptr<TaskBase>> _tasks;
  std::optional<float> _deadline;
  bool _resumed = false;
};

// One task, one outcome.
class TaskAwaiter {
 public:
  TaskAwaiter(std::shared_ptr<TaskBase> task, std::optional<float> deadline)
      : _all({std::move(task)}, deadline) {}
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    _all.await_suspend(h);
  }
  TaskWaitResult await_resume() { return _all.await_resume().front(); }

 private:
  TasksAwaiter _all;
};

// Until the task completed.
inline TaskAwaiter WaitForTask(std::shared_ptr<TaskBase> task) {
  return TaskAwaiter(std::move(task), std::nullopt);
}
// Until the task completed or real time is later than `deadline`.
inline TaskAwaiter WaitForTask(std::shared_ptr<TaskBase> task, float deadline) {
  return TaskAwaiter(std::move(task), deadline);
}
// Until every task completed or real time is later than `deadline`; outcomes in the same order.
inline TasksAwaiter WaitForTasks(std::vector<std::shared_ptr<TaskBase>> tasks, float deadline) {
  return TasksAwaiter(std::move(tasks), deadline);
}

}  // namespace player
