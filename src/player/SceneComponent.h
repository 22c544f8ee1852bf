#pragma once
// A scene component: behaviour attached to a scene object and driven by the frame loop through
// the lifecycle calls, in this order: Awake (when added to an active object, or when its object
// first becomes active), OnEnable, Start (before its first Update), Update once per frame,
// OnDisable, OnDestroy. Components own the routines they start. Main thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "player/Routine.h"

namespace player {

class SceneObject;

class SceneComponent {
 public:
  virtual ~SceneComponent();
  SceneComponent(const SceneComponent&) = delete;
  SceneComponent& operator=(const SceneComponent&) = delete;

  SceneObject& Object() const { return *_object; }
  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Starts a routine owned by this component: it runs at once up to its first wait, then is
  // stepped once per frame. Returns an id for StopRoutine.
  std::uint64_t StartRoutine(Routine routine);
  void StopRoutine(std::uint64_t id);
  void StopAllRoutines();
  bool IsRoutineRunning(std::uint64_t id) const;

 protected:
  SceneComponent() = default;
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Engine;
  void StepRoutines();
  void RunStep(std::list<std::pair<std::uint64_t, Routine>>::iterator it);

  SceneObject* _object = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enabledCalled = false;  // OnEnable delivered and OnDisable not yet
  bool _destroyed = false;
  std::list<std::pair<std::uint64_t, Routine>> _routines;
  std::uint64_t _nextRoutineId = 1;
};

}  // namespace player
