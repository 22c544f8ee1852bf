#pragma once
// An operation that completes later (a scene load, a bundle open, a web request). Main thread only.
// Routines await it with `co_await *op` (or `co_await Await(op)` for a shared pointer).
#include <memory>

#include "player/Routine.h"

namespace player {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
  // 0 to 1; operations that cannot tell report 0 until done and 1 after.
  virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }

  struct Awaiter {
    const AsyncOperation* op;
    bool await_ready() const { return op->IsDone(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
      const AsyncOperation* target = op;
      SetRoutineWait(h, [target] { return target->IsDone(); });
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{this}; }
};

// Keeps the operation alive for as long as a routine waits on it.
struct AwaitShared {
  std::shared_ptr<const AsyncOperation> op;
  bool await_ready() const { return !op || op->IsDone(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    auto target = op;
    SetRoutineWait(h, [target] { return target->IsDone(); });
  }
  void await_resume() const noexcept {}
};
inline AwaitShared Await(std::shared_ptr<const AsyncOperation> op) {
  return AwaitShared{std::move(op)};
}

}  // namespace player
