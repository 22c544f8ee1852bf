#pragma once
// An Engine on a ManualClock for tests: virtual time moves only by the frames run here (or by
// Clock().Advance). Network and worker threads still need real time; RunUntil gives it to them
// between frames through the engine's idle wait. Main thread only; current while it lives.
#include <functional>
#include <memory>

#include "player/Clock.h"
#include "player/Engine.h"

namespace testsupport {

class TestEngine {
 public:
  TestEngine();
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  player::Engine& Engine() { return _engine; }
  player::ManualClock& Clock() { return *_clock; }
  double Now() const { return _clock->RealtimeSeconds(); }

  // Runs frames of `step` virtual seconds until `done` holds or `maxSimSeconds` of virtual time
  // have passed, then (the clock held still) up to a few real seconds more for real work to
  // catch up. Virtual time runs at most a few times faster than real time. Returns done().
  bool RunUntil(const std::function<bool()>& done, double maxSimSeconds, double step = 1.0 / 60.0);
  void RunFrame(double step = 1.0 / 60.0) { _engine.RunFrame(step); }
  void RunFrames(int count, double step = 1.0 / 60.0) { _engine.RunFrames(count, step); }

 private:
  std::shared_ptr<player::ManualClock> _clock;
  player::Engine _engine;
};

}  // namespace testsupport
