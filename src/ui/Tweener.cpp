/*
 * Moves a factor between 0 and 1 each frame in unscaled time and hands it to the subclass through
 * Apply(). Play() enables the component, and reaching the end disables it and calls the finished
 * handlers.
 */
#include "ui/Tweener.h"

#include <algorithm>
#include <string>

#include "player/Engine.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"

namespace ui {

void Tweener::Play(bool forward) {
  // The factor is kept, so reversing midway continues from the current place.
  _forward = forward;
  _delayLeft = delay;
  SetEnabled(true);
}

void Tweener::ResetToBeginning() {
  _factor = _forward ? 0.0f : 1.0f;
  _delayLeft = delay;
  Apply(_factor);
}

int Tweener::AddOnFinished(Handler handler) {
  const int id = _nextHandlerId++;
  _onFinished.emplace_back(id, std::move(handler));
  return id;
}

void Tweener::SetOnFinished(Handler handler) {
  _onFinished.clear();
  AddOnFinished(std::move(handler));
}

void Tweener::Update() {
  float step = Object().GetEngine().UnscaledDeltaTime();
  if (_delayLeft > 0) {
    _delayLeft -= step;
    if (_delayLeft > 0) return;
    // With 0.1 s of delay left and a 0.25 s frame, 0.15 s goes to the tween.
    step = -_delayLeft;  // the part of the frame after the delay
    _delayLeft = 0;
  }
  const float change = duration > 0 ? step / duration : 1.0f;
  _factor = std::clamp(_factor + (_forward ? change : -change), 0.0f, 1.0f);
  Apply(_factor);
  // Exact comparison works because std::clamp returns the bound itself.
  if (_factor != (_forward ? 1.0f : 0.0f)) return;
  // Disabling comes before the handlers so that one calling Play() leaves the tween running.
  SetEnabled(false);
  auto handlers = _onFinished;  // a handler may replace them (a toast closing on its way out)
  for (auto& [id, handler] : handlers)
    if (handler) player::CallGuarded("finished handler of '" + Object().Name() + "' threw", handler);
}

}  // namespace ui
