/*
 * Maps the factor linearly to a scale: 0 is `from`, 1 is `to`.
 */
#include "ui/TweenScale.h"

#include "player/SceneObject.h"

namespace ui {

void TweenScale::Apply(float factor) {
  Object().SetLocalScale(from + (to - from) * factor);
}

}  // namespace ui
