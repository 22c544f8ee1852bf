#include "player/SceneComponent.h"

#include <exception>

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"

namespace player {

namespace {
// The routine being stepped right now (its frame is executing): stopping it must wait until the
// step has returned, so it is only marked then.
std::uint64_t g_steppingId = 0;
const SceneComponent* g_steppingOwner = nullptr;
bool g_stopSteppingRequested = false;
}  // namespace

SceneComponent::~SceneComponent() = default;

void SceneComponent::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  if (!_object || _destroyed || !_object->ActiveInHierarchy()) return;
  if (enabled && !_enabledCalled) {
    _enabledCalled = true;
    CallGuarded("OnEnable", [this] { OnEnable(); });
  } else if (!enabled && _enabledCalled) {
    _enabledCalled = false;
    CallGuarded("OnDisable", [this] { OnDisable(); });
  }
}

bool SceneComponent::IsActiveAndEnabled() const {
  return _enabled && !_destroyed && _object && _object->ActiveInHierarchy();
}

std::uint64_t SceneComponent::StartRoutine(Routine routine) {
  if (!routine.Valid() || _destroyed) return 0;
  std::uint64_t id = _nextRoutineId++;
  _routines.emplace_back(id, std::move(routine));
  RunStep(std::prev(_routines.end()));
  return id;
}

void SceneComponent::StopRoutine(std::uint64_t id) {
  if (g_steppingOwner == this && g_steppingId == id) {
    g_stopSteppingRequested = true;
    return;
  }
  _routines.remove_if([id](const auto& entry) { return entry.first == id; });
}

void SceneComponent::StopAllRoutines() {
  for (auto it = _routines.begin(); it != _routines.end();) {
    if (g_steppingOwner == this && g_steppingId == it->first) {
      g_stopSteppingRequested = true;
      ++it;
    } else {
      it = _routines.erase(it);
    }
  }
}

bool SceneComponent::IsRoutineRunning(std::uint64_t id) const {
  for (const auto& entry : _routines)
    if (entry.first == id) return true;
  return false;
}

void SceneComponent::RunStep(std::list<std::pair<std::uint64_t, Routine>>::iterator it) {
  // Save the outer stepping state: a routine may start another routine, which steps at once.
  auto savedId = g_steppingId;
  auto savedOwner = g_steppingOwner;
  auto savedStop = g_stopSteppingRequested;
  g_steppingId = it->first;
  g_steppingOwner = this;
  g_stopSteppingRequested = false;
  bool running = it->second.Step();
  bool stop = g_stopSteppingRequested;
  g_steppingId = savedId;
  g_steppingOwner = savedOwner;
  g_stopSteppingRequested = savedStop;
  if (!running) {
    if (auto error = it->second.Exception()) LogBoundaryException("routine ended by an exception", error);
  }
  if (!running || stop) _routines.erase(it);
}

void SceneComponent::StepRoutines() {
  // Routines started during this pass were stepped when they started; they wait for the next frame.
  if (_routines.empty()) return;
  std::uint64_t limit = _nextRoutineId;
  for (auto it = _routines.begin(); it != _routines.end();) {
    auto next = std::next(it);
    if (it->first < limit) {
      std::uint64_t id = it->first;
      RunStep(it);
      // RunStep may have erased `it` and others; find the follower again by id.
      next = _routines.begin();
      while (next != _routines.end() && next->first <= id) ++next;
    }
    it = next;
    if (_destroyed || !_object || !_object->ActiveInHierarchy()) break;
  }
}

}  // namespace player
