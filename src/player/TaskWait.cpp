/*
 * Carries a set of worker tasks through one co_await: the suspended routine polls the predicate
 * from Ready(), then await_resume() turns each task's status into an outcome. The _resumed flag
 * decides who abandons: await_resume() for the tasks still running, or the destructor for the
 * whole list when the routine never resumed.
 */
#include "player/TaskWait.h"

#include <stdexcept>

#include "player/Engine.h"
#include "player/LifecycleBoundary.h"

namespace player {

TasksAwaiter::TasksAwaiter(std::vector<std::shared_ptr<TaskBase>> tasks, std::optional<float> deadline)
    : _tasks(std::move(tasks)), _deadline(deadline) {
  for (const auto& task : _tasks)
    if (!task) throw std::invalid_argument("no task to wait for");
}

TasksAwaiter::TasksAwaiter(TasksAwaiter&& other) noexcept
    : _tasks(std::move(other._tasks)), _deadline(other._deadline), _resumed(other._resumed) {
  // Leaves the moved-from awaiter, whose destructor still runs, with no task to abandon while the
  // new one waits.
  other._tasks.clear();
}

TasksAwaiter::~TasksAwaiter() {
  if (_resumed) return;
  for (const auto& task : _tasks) task->Abandon();
}

std::function<bool()> TasksAwaiter::Ready() const {
  // Copies of the pointers and the deadline keep the predicate independent of this awaiter's
  // lifetime. An empty list is ready at the first test.
  return [tasks = _tasks, deadline = _deadline] {
    bool all = true;
    for (const auto& task : tasks) all = all && task->IsCompleted();
    return all || (deadline && Engine::Current().RealtimeSinceStartup() > *deadline);
  };
}

std::vector<TaskWaitResult> TasksAwaiter::await_resume() {
  _resumed = true;
  std::vector<TaskWaitResult> results;
  results.reserve(_tasks.size());
  for (const auto& task : _tasks) {
    TaskWaitResult result;
    switch (task->Status()) {
      case TaskStatus::RanToCompletion:
        result.end = TaskWaitEnd::Done;
        break;
      case TaskStatus::Faulted:
        result.end = TaskWaitEnd::Faulted;
        result.faultText = ExceptionText(task->Exception());
        break;
      case TaskStatus::Running:
        result.end = TaskWaitEnd::TimedOut;
        task->Abandon();
        break;
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace player
