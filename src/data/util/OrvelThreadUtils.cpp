/*
 * Keeps the main thread's identifier and a scheduler for it, and posts actions through that
 * scheduler. The scheduler is guarded by a mutex and the identifier is atomic. Readers take a
 * shared copy of the scheduler, so a later capture cannot destroy one that is still in use.
 */
#include "data/util/OrvelThreadUtils.h"

#include "player/Engine.h"
#include "player/Mutex.h"

namespace OrvelHot {

namespace {

player::Mutex g_captureMutex;
std::shared_ptr<const ContextTaskScheduler> g_scheduler GUARDED_BY(g_captureMutex);

}  // namespace

void OrvelThreadUtils::CaptureMainThreadInfo() {
  if (!player::Engine::HasCurrent())
    throw InvalidOperationError("There is no engine to capture the main thread of.");
  std::shared_ptr<player::MainThreadContext> context = player::Engine::Current().MainThreadPtr();
  // Both checks come before anything is stored, so a failed capture leaves the earlier state
  // unchanged.
  if (!context->IsMainThread())
    throw InvalidOperationError("The calling thread is not the thread of the engine's main-thread context.");
  auto scheduler = std::make_shared<const ContextTaskScheduler>(context);
  {
    player::MutexLock lock(g_captureMutex);
    g_scheduler = std::move(scheduler);
  }
  s_MainThreadId = std::this_thread::get_id();
}

std::shared_ptr<const ContextTaskScheduler> OrvelThreadUtils::MainThreadScheduler() {
  player::MutexLock lock(g_captureMutex);
  return g_scheduler;
}

bool OrvelThreadUtils::IsRunningOnMainThread() const {
  // Before the capture the stored identifier is the default one, which matches no running thread,
  // so the answer is false everywhere.
  return std::this_thread::get_id() == s_MainThreadId.load();
}

std::shared_ptr<player::Task<void>> OrvelThreadUtils::PostAsync(std::function<void()> action) const {
  return Start<void>(std::move(action));
}

std::shared_ptr<player::Task<void>> OrvelThreadUtils::PostAsync(std::function<void(std::any)> action,
                                                                std::any state) const {
  // Passes the emptiness on: wrapped in the lambda below, an empty action would look callable and
  // fail only when run, with std::bad_function_call.
  if (!action) return Start<void>(nullptr);
  return Start<void>([action = std::move(action), state = std::move(state)] { action(state); });
}

}  // namespace OrvelHot
