#pragma once
// A panel draws the widgets below it; a panel of greater depth draws above one of lower depth.
// Main thread only.
#include "player/SceneComponent.h"

namespace ui {

class Panel : public player::SceneComponent {
 public:
  int Depth() const { return _depth; }
  void SetDepth(int depth) { _depth = depth; }

 private:
  int _depth = 0;
};

}  // namespace ui
