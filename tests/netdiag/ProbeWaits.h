#pragma once
// Waits of the probe tests. The probes' answers arrive on worker threads in real time, while the
// engine's clock is virtual and stands still unless a test moves it, so a test that waits for an
// answer without running frames knows exactly how many ticks the probe measured.
#include <chrono>
#include <functional>
#include <thread>

namespace ssotest {

// A bound for real network work on loopback, far above what any of it takes.
inline constexpr std::chrono::seconds kBound{30};

// Polls `done` in real time, without running frames, for at most kBound. Returns done().
inline bool WaitReal(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gives work already under way (a report handed to a worker) a moment to land, for checks that
// something did NOT happen. It never decides a pass by itself.
inline void LetStragglersLand() {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

}  // namespace ssotest
