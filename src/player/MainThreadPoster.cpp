/*
 * Forwards work to the context while holding the poster's own mutex, so Close waits for a post in
 * progress before it clears the pointer.
 */
#include "player/MainThreadPoster.h"

#include "player/MainThreadContext.h"

namespace player {

bool MainThreadPoster::Post(std::function<void()> action) {
  UniqueLock lock(_mutex);
  if (!_context) {
    lock.Unlock();
    action = nullptr;  // the captures go here, outside the lock
    return false;
  }
  _context->Post(std::move(action));
  return true;
}

bool MainThreadPoster::IsOpen() const {
  MutexLock lock(_mutex);
  return _context != nullptr;
}

void MainThreadPoster::Close() {
  MutexLock lock(_mutex);
  _context = nullptr;
}

}  // namespace player
