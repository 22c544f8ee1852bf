#pragma once
// A one-shot timed wait of the thread pool: "call this function once, on a worker thread, after
// N seconds — unless cancelled first". Time is the real time of the engine that was current when
// the wait was started, read from that engine's Clock: on a SystemClock the wait ends after real
// seconds; on a ManualClock it ends once the virtual time has been moved past the due time (by
// frames or by ManualClock::Advance), however much real time that takes.
//
// One process-wide timer thread serves all waits. While any wait is pending it looks at the clocks
// every few milliseconds, and each frame of an engine with pending waits nudges it, so a frame
// that moves virtual time past a due time is seen at once. The function then runs on
// WorkerPool::Shared(). Waits of an engine that is destroyed before they are due never fire.
//
// Start on the main thread; Cancel and the state queries from any thread.
#include <atomic>
#include <functional>
#include <memory>

namespace player {

class TimedWait {
 public:
  enum class State { Pending, Fired, Cancelled, Dropped };

  // Arms a wait of `seconds` (0 or less: due at once) on Engine::Current()'s clock.
  static std::shared_ptr<TimedWait> Start(double seconds, std::function<void()> action);

  // Stops the wait if it has not fired yet; true when this call stopped it. A wait whose
  // function has been handed to the pool is not stopped (the function runs, once).
  bool Cancel();
  State GetState() const { return _state.load(std::memory_order_acquire); }
  bool HasFired() const { return GetState() == State::Fired; }
  // The engine clock's real time at which the wait is due.
  double DueTime() const { return _due; }

  // Blocks until the timer thread has looked at every pending wait at least once after this
  // call, so a test can tell "not due" from "not looked at yet". Any thread.
  static void WaitForTimerCheck();

  TimedWait(double due, std::function<void()> action) : _due(due), _action(std::move(action)) {}

 private:
  friend class TimerService;
  // Timer thread: moves Pending to `to`; false when the wait was no longer pending.
  bool Settle(State to);

  const double _due;
  std::function<void()> _action;  // read only by the timer thread after a successful Settle
  std::atomic<State> _state{State::Pending};
};

}  // namespace player
