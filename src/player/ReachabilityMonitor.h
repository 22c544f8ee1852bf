#pragma once
// Keeps DeviceFacts::Current().internetReachability current from a source of readings (on the
// desktop, SystemReachability::Read): read when the monitor is made, and again on a frame pump
// of the engine once at least `intervalSeconds` of the engine's real time have passed since the
// last reading, so that a network that comes or goes shows within about that time. The launcher
// and the reports read the field as before. Main thread only; the pump goes with the monitor.
#include <functional>

#include "player/DeviceFacts.h"

namespace player {

class Engine;

class ReachabilityMonitor {
 public:
  using Source = std::function<NetworkReachability()>;

  ReachabilityMonitor(Engine& engine, Source source, double intervalSeconds = 1.0);
  ~ReachabilityMonitor();
  ReachabilityMonitor(const ReachabilityMonitor&) = delete;
  ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

 private:
  void Refresh();

  Engine& _engine;
  Source _source;
  double _interval;
  double _lastReading = 0;
  int _pump = 0;
};

}  // namespace player
