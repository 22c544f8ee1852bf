/*
 * Maps the factor linearly to a position: 0 is `from`, 1 is `to`.
 */
#include "ui/TweenPosition.h"

#include "player/SceneObject.h"

namespace ui {

void TweenPosition::Apply(float factor) {
  Object().SetLocalPosition(from + (to - from) * factor);
}

}  // namespace ui
