/*
 * Posters append to the queue under the mutex; Drain swaps it out whole, so actions run unlocked
 * and may post again without deadlock.
 */
#include "player/MainThreadContext.h"

#include "player/LifecycleBoundary.h"

namespace player {

void MainThreadContext::Post(std::function<void()> action) {
  if (!action) return;
  MutexLock lock(_mutex);
  _queue.push_back(std::move(action));
}

void MainThreadContext::Drain() {
  std::vector<std::function<void()>> batch;
  {
    MutexLock lock(_mutex);
    batch.swap(_queue);
  }
  for (auto& action : batch) CallGuarded("posted work threw", action);
}

}  // namespace player
