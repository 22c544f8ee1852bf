#pragma once
// A tween of its object's local scale, from `from` to `to` (see Tweener). Main thread only.
#include "player/Spatial.h"
#include "ui/Tweener.h"

namespace ui {

class TweenScale : public Tweener {
 public:
  player::Vector3 from{1, 1, 1};
  player::Vector3 to{1, 1, 1};

 protected:
  void Apply(float factor) override;
};

}  // namespace ui
