#pragma once
// Frame-stepped routines as C++20 coroutines.
//
// A Routine is a lazily started coroutine owned by whoever holds it (a scene component, or a
// parent routine that awaits it). Inside a routine, `co_await` one of:
//   - another Routine: runs it to its end (it starts at once, in the same frame);
//   - WaitForSeconds{s}: resumes in the first frame at which real time has moved on by s;
//   - WaitUntil{pred}: tests pred once per frame and resumes in the frame in which it holds;
//   - NextFrame{}: resumes in the next frame;
//   - an AsyncOperation (see AsyncOperation.h): resumes in the frame in which it is done.
// The driver calls Step() once per frame on the main thread. Destroying a Routine destroys its
// frame and those of the routines it awaits, so stopping a routine is always safe.
// An exception that leaves a nested routine is rethrown at the parent's co_await; one that
// leaves the outermost routine ends it and is kept for the driver (Exception()).
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace player {

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    promise_type* parent = nullptr;  // the routine awaiting this one, if any
    promise_type* root = this;       // the outermost routine of the chain
    promise_type* leaf = this;       // on the root: the innermost routine now running
    std::coroutine_handle<> continuation;
    std::function<bool()> ready;  // the leaf's wait; empty resumes in the next frame
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle h) noexcept {
        promise_type& p = h.promise();
        if (p.parent) {
          p.root->leaf = p.parent;
          return p.continuation;
        }
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
  };

  Routine() = default;
  explicit Routine(Handle handle) : _handle(handle) {}
  Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(_handle); }
  bool Done() const { return !_handle || _handle.done(); }

  // Resumes the innermost routine if its wait is over. Returns true while the routine runs on.
  bool Step() {
    if (Done()) return false;
    promise_type* leaf = _handle.promise().leaf;
    if (leaf->ready && !leaf->ready()) return true;
    leaf->ready = nullptr;
    Handle::from_promise(*leaf).resume();
    return !_handle.done();
  }

  // The exception that ended the outermost routine, if any.
  std::exception_ptr Exception() const { return _handle ? _handle.promise().exception : nullptr; }

  // Awaiting a routine runs it to its end inside the awaiting one.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept {
      promise_type& c = child.promise();
      c.parent = &parent.promise();
      c.root = parent.promise().root;
      c.continuation = parent;
      c.root->leaf = &c;
      return child;
    }
    void await_resume() const {
      if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
    }
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{_handle}; }
  Awaiter operator co_await() const&& noexcept { return Awaiter{_handle}; }

 private:
  void Reset() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
  Handle _handle;
};

// Helper for awaitables: sets the wait of the routine that awaits.
inline void SetRoutineWait(Routine::Handle h, std::function<bool()> ready) {
  h.promise().ready = std::move(ready);
}

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SetRoutineWait(h, nullptr); }
  void await_resume() const noexcept {}
};

class WaitUntil {
 public:
  explicit WaitUntil(std::function<bool()> test) : condition(std::move(test)) {}
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }  // first test happens in the next frame
  void await_suspend(Routine::Handle h) const { SetRoutineWait(h, condition); }
  void await_resume() const noexcept {}
};

// Waits for a span of real time. One instance may be awaited many times (a shared poll interval).
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace player
