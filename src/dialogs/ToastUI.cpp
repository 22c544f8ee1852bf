#include "dialogs/ToastUI.h"

#include "dialogs/DialogTemplates.h"
#include "player/SceneObject.h"
#include "ui/TweenScale.h"

namespace OrvelHot {

void ToastUI::TweenReverse() {
  if (!tweenScale) return;
  tweenScale->delay = REVERSE_DELAY;
  // The way back ends in Destroy, not in this call again: the opening binding is replaced.
  tweenScale->SetOnFinished([this] { Destroy(); });
  tweenScale->PlayReverse();
}

void ToastUI::Destroy() {
  DialogTemplates::Discard(Object());
}

}  // namespace OrvelHot
