#include "player/net/TimedWait.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "player/Engine.h"
#include "player/LifecycleBoundary.h"
#include "player/Mutex.h"
#include "player/WorkerPool.h"

namespace player {

namespace {
// An engine's clock as the timer thread may read it: cleared, under the lock, when the engine's
// pump registration is destroyed, which happens inside ~Engine before the clock itself goes.
struct ClockRef {
  explicit ClockRef(const Clock* engineClock) : clock(engineClock) {}
  Mutex mutex;
  const Clock* clock GUARDED_BY(mutex);
};

struct ClockRefOwner {
  std::shared_ptr<ClockRef> ref;
  ~ClockRefOwner() {
    MutexLock lock(ref->mutex);
    ref->clock = nullptr;
  }
};

constexpr auto kPollInterval = std::chrono::milliseconds(5);
}  // namespace

class TimerService {
 public:
  static TimerService& Instance() {
    static TimerService& service = []() -> TimerService& {
      WorkerPool::Shared();  // made first, so it outlives the timer thread that posts to it
      static TimerService instance;
      return instance;
    }();
    return service;
  }

  void Add(std::shared_ptr<TimedWait> wait, std::shared_ptr<ClockRef> clock) {
    {
      MutexLock lock(_mutex);
      _entries.push_back(Entry{std::move(wait), std::move(clock)});
    }
    _wake.notify_one();
  }

  void Nudge() { _wake.notify_one(); }

  void WaitForCheck() {
    UniqueLock lock(_mutex);
    const std::uint64_t target = _passes + 1;  // no pass runs while we hold the lock
    _wake.notify_one();
    while (_passes < target && !_stopping) lock.Wait(_checked);
  }

  ~TimerService() {
    {
      MutexLock lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
  }

 private:
  struct Entry {
    std::shared_ptr<TimedWait> wait;
    std::shared_ptr<ClockRef> clock;
  };

  TimerService() : _thread([this] { Loop(); }) {}

  void Loop() {
    UniqueLock lock(_mutex);
    while (!_stopping) {
      std::erase_if(_entries, [](const Entry& entry) { return Check(entry); });
      ++_passes;
      _checked.notify_all();
      if (_entries.empty()) {
        lock.Wait(_wake);
      } else {
        lock.WaitFor(_wake, kPollInterval);
      }
    }
  }

  // True when the entry is settled (fired, cancelled, dropped) and leaves the list.
  static bool Check(const Entry& entry) {
    if (entry.wait->GetState() != TimedWait::State::Pending) return true;
    double now;
    {
      MutexLock clockLock(entry.clock->mutex);
      if (!entry.clock->clock) {
        entry.wait->Settle(TimedWait::State::Dropped);
        return true;
      }
      now = entry.clock->clock->RealtimeSeconds();
    }
    if (now < entry.wait->DueTime()) return false;
    if (entry.wait->Settle(TimedWait::State::Fired)) {
      WorkerPool::Shared().Run<void>([wait = entry.wait] {
        if (wait->_action) CallGuarded("timed wait threw", wait->_action);
        wait->_action = nullptr;  // let go of what the function holds
      });
    }
    return true;
  }

  Mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _checked;
  std::vector<Entry> _entries GUARDED_BY(_mutex);
  std::uint64_t _passes GUARDED_BY(_mutex) = 0;
  bool _stopping GUARDED_BY(_mutex) = false;
  std::thread _thread;  // last: starts after everything above exists
};

namespace {
struct Binding {
  std::shared_ptr<ClockRef> ref;
  std::weak_ptr<ClockRefOwner> owner;  // expires with the engine
};

// Main thread (TimedWait::Start). The engine's frame pump holds the owner and nudges the timer.
std::shared_ptr<ClockRef> ClockOf(Engine& engine) {
  static std::map<const Engine*, Binding> bindings;
  std::erase_if(bindings, [](const auto& entry) { return entry.second.owner.expired(); });
  if (auto it = bindings.find(&engine); it != bindings.end()) return it->second.ref;
  auto ref = std::make_shared<ClockRef>(&engine.GetClock());
  auto owner = std::make_shared<ClockRefOwner>();
  owner->ref = ref;
  TimerService& service = TimerService::Instance();
  engine.AddFramePump([owner, &service] { service.Nudge(); });
  bindings[&engine] = Binding{ref, owner};
  return ref;
}
}  // namespace

std::shared_ptr<TimedWait> TimedWait::Start(double seconds, std::function<void()> action) {
  Engine& engine = Engine::Current();
  auto clock = ClockOf(engine);
  const double due = engine.GetClock().RealtimeSeconds() + (seconds > 0 ? seconds : 0.0);
  auto wait = std::make_shared<TimedWait>(due, std::move(action));
  TimerService::Instance().Add(wait, std::move(clock));
  return wait;
}

bool TimedWait::Cancel() {
  return Settle(State::Cancelled);
}

void TimedWait::WaitForTimerCheck() {
  TimerService::Instance().WaitForCheck();
}

bool TimedWait::Settle(State to) {
  State expected = State::Pending;
  return _state.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
}

}  // namespace player
