#pragma once
// A toast: the component on the "ToastUI" template. Its scale tween opens it; the template binds
// the end of that to TweenReverse, which plays the tween back after a start delay of
// REVERSE_DELAY seconds and, when that play ends, destroys the toast. Tweens run on unscaled
// time: a toast closes also while the game is paused. Not stacked. Main thread only.
#include "player/SceneComponent.h"

namespace player {
class Camera;
}
namespace ui {
class Label;
class TweenScale;
}  // namespace ui

namespace OrvelHot {

class ToastUI : public player::SceneComponent {
 public:
  static constexpr float REVERSE_DELAY = 1.5f;

  player::Camera* uiCamera = nullptr;
  ui::Label* label = nullptr;
  ui::TweenScale* tweenScale = nullptr;

  void TweenReverse();
  // Destroys the toast's object.
  void Destroy();
};

}  // namespace OrvelHot
