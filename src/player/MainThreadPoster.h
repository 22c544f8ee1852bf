#pragma once
// A way for worker threads to post work to the engine's main thread that stays safe to hold after
// the engine is gone: the engine closes its poster when it is destroyed, and posts after that are
// dropped (their functions are destroyed on the posting thread, never run). Workers keep the
// std::shared_ptr they got from Engine::Poster() for as long as they like. Thread-safe.
#include <functional>
#include <memory>

#include "player/Mutex.h"

namespace player {

class MainThreadContext;

class MainThreadPoster {
 public:
  explicit MainThreadPoster(MainThreadContext& context) : _context(&context) {}

  // The action runs on the main thread in a later drain; false when the engine has ended.
  bool Post(std::function<void()> action);
  bool IsOpen() const;
  // The engine's end: later posts are dropped.
  void Close();

 private:
  mutable Mutex _mutex;
  MainThreadContext* _context GUARDED_BY(_mutex);
};

}  // namespace player
