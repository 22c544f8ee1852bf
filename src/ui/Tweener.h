#pragma once
// A tween: moves a value of its object from `from` to `to` over `duration` seconds after a start
// `delay`, on unscaled time, so that a tween still runs while the game is paused (time scale 0).
// Its factor goes from 0 (from) to 1 (to) when playing forward and back when playing in reverse.
// A tween plays while it is enabled: PlayForward and PlayReverse enable it, and each play, as
// each enabling, waits the delay first; reaching the end of the play it disables itself and then
// raises its finished event. Subclasses apply the factor (TweenScale, TweenPosition).
// Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include "player/SceneComponent.h"

namespace ui {

class Tweener : public player::SceneComponent {
 public:
  using Handler = std::function<void()>;

  float delay = 0;
  float duration = 0.3f;

  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void Play(bool forward);
  // Rewinds to the beginning of the current direction (factor 0 forward, 1 in reverse) and
  // applies it at once; the play itself starts with PlayForward or PlayReverse.
  void ResetToBeginning();
  float Factor() const { return _factor; }
  bool PlaysForward() const { return _forward; }

  // Handlers of the finished event, called in binding order (a handler may bind or replace).
  int AddOnFinished(Handler handler);
  // Replaces every handler with this one.
  void SetOnFinished(Handler handler);

 protected:
  void OnEnable() override { _delayLeft = delay; }
  void Start() override { Apply(_factor); }
  void Update() override;
  virtual void Apply(float factor) = 0;

 private:
  float _factor = 0;
  bool _forward = true;
  float _delayLeft = 0;
  std::vector<std::pair<int, Handler>> _onFinished;
  int _nextHandlerId = 1;
};

}  // namespace ui
