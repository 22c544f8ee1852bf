#pragma once
// Hands work from any thread to the main thread, for the script layer.
//
// CaptureMainThreadInfo records the main thread and a scheduler bound to its main-thread context.
// The player's start-up calls it once, on the main thread, right after it made its engine and
// before any scene is loaded (a test does the same with its engine); nothing else calls it. The
// other members belong to an instance made with no arguments and may be called from any thread:
// PostAsync starts a task whose action runs later on the main thread between frames, also when
// it is called on the main thread itself, and whose result or failure the task delivers. Actions
// run in the order in which the main thread's context takes its queue.
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "data/util/ContextTaskScheduler.h"
#include "player/WorkerPool.h"

namespace OrvelHot {

class OrvelThreadUtils {
 public:
  // Records the calling thread as the main thread, and a scheduler bound to the current engine's
  // main-thread context. Throws InvalidOperationError when there is no engine or its context
  // belongs to another thread.
  static void CaptureMainThreadInfo();

  // The main thread's identifier; a default identifier (no thread) before the capture.
  inline static std::atomic<std::thread::id> s_MainThreadId{};
  // The scheduler that runs tasks on the main thread; null before the capture.
  static std::shared_ptr<const ContextTaskScheduler> MainThreadScheduler();

  // True on the thread recorded by CaptureMainThreadInfo.
  bool IsRunningOnMainThread() const;

  // The task ends faulted with an InvalidOperationError when nothing was captured or the main
  // thread's context is gone, with an ArgumentNullError for an empty action, and with the
  // action's own failure when it throws.
  std::shared_ptr<player::Task<void>> PostAsync(std::function<void()> action) const;
  std::shared_ptr<player::Task<void>> PostAsync(std::function<void(std::any)> action, std::any state) const;
  template <class T>
  std::shared_ptr<player::Task<T>> PostAsync(std::function<T()> action) const {
    return Start<T>(std::move(action));
  }
  template <class T>
  std::shared_ptr<player::Task<T>> PostAsync(std::function<T(std::any)> action, std::any state) const {
    if (!action) return Start<T>(nullptr);
    return Start<T>([action = std::move(action), state = std::move(state)] { return action(state); });
  }

 private:
  template <class T>
  static std::shared_ptr<player::Task<T>> Start(std::function<T()> work) {
    const std::shared_ptr<const ContextTaskScheduler> scheduler = MainThreadScheduler();
    if (scheduler) return scheduler->StartNew<T>(std::move(work));
    auto task = std::make_shared<player::Task<T>>();
    task->Run([]() -> T { throw InvalidOperationError("The main thread has not been captured."); });
    return task;
  }
};

}  // namespace OrvelHot
