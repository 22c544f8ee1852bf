#include "support/TestEngine.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace testsupport {

namespace {
using Seconds = std::chrono::duration<double>;

// Real work (sockets, worker tasks) keeps real time while virtual time runs ahead. Virtual time
// may run at most this many times faster than real time (plus a little slack), so that a loaded
// machine still finishes, within an operator's virtual time limit, what a fast one finishes.
constexpr double kMaxSpeedup = 6.0;
constexpr double kSlackSeconds = 1.0;
// Past the virtual budget, frames go on with the clock held still for up to this long.
constexpr auto kRealGrace = std::chrono::seconds(3);
}  // namespace

TestEngine::TestEngine() : _clock(std::make_shared<player::ManualClock>()), _engine(_clock) {}

bool TestEngine::RunUntil(const std::function<bool()>& done, double maxSimSeconds, double step) {
  const auto realStart = std::chrono::steady_clock::now();
  const double simStart = Now();
  const double end = simStart + maxSimSeconds;
  while (!done()) {
    if (Now() >= end) break;
    const double real = Seconds(std::chrono::steady_clock::now() - realStart).count();
    const double allowed = simStart + kMaxSpeedup * real + kSlackSeconds;
    const double frame = std::clamp(std::min(step, end - Now()), 0.0, std::max(0.0, allowed - Now()));
    _engine.RunFrame(frame);
    if (frame > 0) {
      _engine.Idle(1);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (done()) return true;
  const auto giveUp = std::chrono::steady_clock::now() + kRealGrace;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    _engine.RunFrame(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
