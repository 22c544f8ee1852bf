#pragma once
// Frame-stepped routines as C++20 coroutines.
//
// A Routine is a lazily started coroutine owned by whoever holds it (a scene component, or a
// parent routine that awaits it). Inside a routine, `co_await` one of:
//   - another Routine: runs it to its end (it starts at once, in the same frame);
//   - a ValueRoutine<T>: the same, and the co_await gives the value it co_returned;
//   - WaitForSeconds{s}: resumes in the first frame at which real time has moved on by s;
//   - WaitForGameSeconds{s}: resumes in the first frame at which game time (Engine::GameTime,
//     scaled by the time scale) has moved on by s; at time scale 0 it waits until the game goes on;
//   - WaitUntil{pred}: tests pred once per frame and resumes in the frame in which it holds;
//   - NextFrame{}: resumes in the next frame;
//   - an AsyncOperation (see AsyncOperation.h): resumes in the frame in which it is done;
//   - a worker task (see TaskWait.h): tested once per frame until it completed or a deadline passed.
// The driver calls Step() once per frame on the main thread. Destroying a Routine destroys its
// frame and those of the routines it awaits, so stopping a routine is always safe.
// An exception that leaves a nested routine is rethrown at the parent's co_await; one that
// leaves the outermost routine ends it and is kept for the driver (Exception()).
//
// ValueRoutine<T> is for the inner stages of a longer routine that produce something (a
// downloaded manifest, a decrypted block): the stage hands its result back as its value instead
// of writing it through a reference the caller captured. Main thread only, like every routine.
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace player {

// What every routine's frame carries: its place in the chain of routines awaiting each other and
// the wait of the innermost one.
struct RoutinePromise {
  RoutinePromise* parent = nullptr;  // the routine awaiting this one, if any
  RoutinePromise* root = this;       // the outermost routine of the chain
  RoutinePromise* leaf = this;       // on the root: the innermost routine now running
  std::coroutine_handle<> self;      // this routine's own frame
  std::coroutine_handle<> continuation;
  std::function<bool()> ready;  // the leaf's wait; empty resumes in the next frame
  std::exception_ptr exception;

  RoutinePromise() = default;
  RoutinePromise(const RoutinePromise&) = delete;
  RoutinePromise& operator=(const RoutinePromise&) = delete;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    RoutinePromise* promise;
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
      if (promise->parent) {
        promise->root->leaf = promise->parent;
        return promise->continuation;
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {this}; }
  void unhandled_exception() { exception = std::current_exception(); }

  // Makes `child` the running leaf below this routine; returns the frame to resume now.
  std::coroutine_handle<> Enter(RoutinePromise& child, std::coroutine_handle<> parentFrame) noexcept {
    child.parent = this;
    child.root = root;
    child.continuation = parentFrame;
    root->leaf = &child;
    return child.self;
  }
};

// Helper for awaitables: sets the wait of the routine that awaits.
template <class P>
void SetRoutineWait(std::coroutine_handle<P> h, std::function<bool()> ready) {
  static_cast<RoutinePromise&>(h.promise()).ready = std::move(ready);
}

namespace routine_detail {

// Ownership and stepping of one routine's frame; Routine and ValueRoutine add what they return.
template <class Promise>
class Owner {
 public:
  using Handle = std::coroutine_handle<Promise>;

  Owner() = default;
  explicit Owner(Handle handle) : _handle(handle) {}
  Owner(Owner&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      Reset();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { Reset(); }

  bool Valid() const { return static_cast<bool>(_handle); }
  bool Done() const { return !_handle || _handle.done(); }

  // Resumes the innermost routine if its wait is over. Returns true while the routine runs on.
  bool Step() {
    if (Done()) return false;
    RoutinePromise* leaf = _handle.promise().leaf;
    if (leaf->ready && !leaf->ready()) return true;
    leaf->ready = nullptr;
    leaf->self.resume();
    return !_handle.done();
  }

  // The exception that ended the outermost routine, if any.
  std::exception_ptr Exception() const { return _handle ? _handle.promise().exception : nullptr; }

 protected:
  // Runs the owned routine to its end inside the awaiting one.
  struct AwaiterBase {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      return static_cast<RoutinePromise&>(parent.promise()).Enter(child.promise(), parent);
    }
    void RethrowIfFailed() const {
      if (child && child.promise().exception) std::rethrow_exception(child.promise().exception);
    }
  };
  Handle _handle;

 private:
  void Reset() {
    if (_handle) _handle.destroy();
    _handle = {};
  }
};

}  // namespace routine_detail

class [[nodiscard]] Routine;

struct RoutineVoidPromise : RoutinePromise {
  Routine get_return_object();
  void return_void() {}
};

class [[nodiscard]] Routine : public routine_detail::Owner<RoutineVoidPromise> {
 public:
  using promise_type = RoutineVoidPromise;
  using Owner::Owner;

  struct Awaiter : AwaiterBase {
    void await_resume() const { RethrowIfFailed(); }
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{{_handle}}; }
  Awaiter operator co_await() const&& noexcept { return Awaiter{{_handle}}; }
};

inline Routine RoutineVoidPromise::get_return_object() {
  self = std::coroutine_handle<RoutineVoidPromise>::from_promise(*this);
  return Routine(std::coroutine_handle<RoutineVoidPromise>::from_promise(*this));
}

// A routine that ends with `co_return value;`. Awaiting it runs it to its end and gives the value
// (moved out: one routine, one co_await). A routine stopped before it returned gives nothing,
// since its awaiting parent is destroyed with it.
template <class T>
class [[nodiscard]] ValueRoutine;

template <class T>
struct ValuePromise : RoutinePromise {
  std::optional<T> value;
  ValueRoutine<T> get_return_object();
  template <class U = T>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }
};

template <class T>
class [[nodiscard]] ValueRoutine : public routine_detail::Owner<ValuePromise<T>> {
  using Base = routine_detail::Owner<ValuePromise<T>>;

 public:
  using promise_type = ValuePromise<T>;
  using Base::Base;

  struct Awaiter : Base::AwaiterBase {
    T await_resume() const {
      this->RethrowIfFailed();
      return std::move(*this->child.promise().value);
    }
  };
  Awaiter operator co_await() const& noexcept { return Awaiter{{this->_handle}}; }
  Awaiter operator co_await() const&& noexcept { return Awaiter{{this->_handle}}; }
};

template <class T>
ValueRoutine<T> ValuePromise<T>::get_return_object() {
  self = std::coroutine_handle<ValuePromise<T>>::from_promise(*this);
  return ValueRoutine<T>(std::coroutine_handle<ValuePromise<T>>::from_promise(*this));
}

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    SetRoutineWait(h, nullptr);
  }
  void await_resume() const noexcept {}
};

class WaitUntil {
 public:
  explicit WaitUntil(std::function<bool()> test) : condition(std::move(test)) {}
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }  // first test happens in the next frame
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    SetRoutineWait(h, condition);
  }
  void await_resume() const noexcept {}
};

// The waits that end `seconds` from now: on the engine clock (real time), and in game time
// (Engine::GameTime, which stands still at time scale 0).
std::function<bool()> RealTimeAfter(float seconds);
std::function<bool()> GameTimeAfter(float seconds);

// Waits for a span of time on the time line `After` measures. One instance may be awaited many
// times (a shared poll interval).
template <std::function<bool()> (*After)(float)>
struct WaitForSpan {
  float seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) const {
    SetRoutineWait(h, After(seconds));
  }
  void await_resume() const noexcept {}
};

// Real time: the launcher's waits.
using WaitForSeconds = WaitForSpan<&RealTimeAfter>;
// Game time: the game's countdowns, which stop while the game is paused.
using WaitForGameSeconds = WaitForSpan<&GameTimeAfter>;

}  // namespace player
