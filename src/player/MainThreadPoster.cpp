#include "player/MainThreadPoster.h"

#include "player/MainThreadContext.h"

namespace player {

bool MainThreadPoster::Post(std::function<void()> action) {
  std::unique_lock lock(_mutex);
  if (!_context) {
    lock.unlock();
    action = nullptr;  // the captures go here, outside the lock
    return false;
  }
  _context->Post(std::move(action));
  return true;
}

bool MainThreadPoster::IsOpen() const {
  std::lock_guard lock(_mutex);
  return _context != nullptr;
}

void MainThreadPoster::Close() {
  std::lock_guard lock(_mutex);
  _context = nullptr;
}

}  // namespace player
