#pragma once
// Work posted from any thread to run on the main thread between frames, in posting order.
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "player/Mutex.h"

namespace player {

class MainThreadContext {
 public:
  MainThreadContext() : _mainThread(std::this_thread::get_id()) {}

  // Thread-safe. The action runs on the main thread in a later drain, never inline.
  void Post(std::function<void()> action);
  // Main thread: runs what was posted before this call (work posted meanwhile waits for the next).
  void Drain();
  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
  std::thread::id MainThreadId() const { return _mainThread; }
  // The thread that drains becomes the main thread (the engine calls this where it runs).
  void BindToCurrentThread() { _mainThread = std::this_thread::get_id(); }

 private:
  Mutex _mutex;
  std::vector<std::function<void()>> _queue GUARDED_BY(_mutex);
  std::thread::id _mainThread;
};

// Posts `action` to `context` if the context still exists (workers hold the engine's context
// weakly, Engine::MainThreadPtr); false, with the action dropped, once the engine has ended.
inline bool PostIfAlive(const std::weak_ptr<MainThreadContext>& context, std::function<void()> action) {
  if (auto live = context.lock()) {
    live->Post(std::move(action));
    return true;
  }
  return false;
}

}  // namespace player
