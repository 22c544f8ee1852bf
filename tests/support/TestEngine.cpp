#include "support/TestEngine.h"

#include <chrono>
#include <thread>

namespace testsupport {

namespace {
// Real work (sockets, worker tasks) keeps real time while virtual time races ahead; on a loaded
// machine a virtual budget can run out before that work is done. Past the budget, frames go on
// with the clock held still for up to this long, so a slow machine can finish what a fast one
// finishes within the budget, and nothing that waits on virtual time changes.
constexpr auto kRealGrace = std::chrono::seconds(3);
}  // namespace

TestEngine::TestEngine() : _clock(std::make_shared<player::ManualClock>()), _engine(_clock) {}

bool TestEngine::RunUntil(const std::function<bool()>& done, double maxSimSeconds, double step) {
  if (_engine.RunUntil(done, maxSimSeconds, step)) return true;
  const auto giveUp = std::chrono::steady_clock::now() + kRealGrace;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    _engine.RunFrame(0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testsupport
