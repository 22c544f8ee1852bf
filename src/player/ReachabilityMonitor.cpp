/*
 * Stores the source's reading in the shared device facts, first at construction and then from a
 * frame pump, which the destructor must remove because its lambda captures this.
 */
#include "player/ReachabilityMonitor.h"

#include "player/Engine.h"

namespace player {

ReachabilityMonitor::ReachabilityMonitor(Engine& engine, Source source, double intervalSeconds)
    : _engine(engine), _source(std::move(source)), _interval(intervalSeconds) {
  Refresh();
  _pump = _engine.AddFramePump([this] {
    if (_engine.GetClock().RealtimeSeconds() - _lastReading >= _interval) Refresh();
  });
}

ReachabilityMonitor::~ReachabilityMonitor() {
  _engine.RemoveFramePump(_pump);
}

void ReachabilityMonitor::Refresh() {
  _lastReading = _engine.GetClock().RealtimeSeconds();
  DeviceFacts::Current().internetReachability = _source();
}

}  // namespace player
