#pragma once
// A tween of its object's local position, from `from` to `to` (see Tweener). Main thread only.
#include "player/Spatial.h"
#include "ui/Tweener.h"

namespace ui {

class TweenPosition : public Tweener {
 public:
  player::Vector3 from{};
  player::Vector3 to{};

 protected:
  void Apply(float factor) override;
};

}  // namespace ui
