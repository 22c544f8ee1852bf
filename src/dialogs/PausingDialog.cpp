/*
 * Pauses through the engine's time scale; the flag restartUnderWay is static and so shared by all
 * dialogs of this kind.
 */
#include "dialogs/PausingDialog.h"

#include "player/Engine.h"
#include "player/SceneObject.h"

namespace OrvelHot {

void PausingDialog::Awake() {
  SetTimeScale(0);
}

void PausingDialog::OnDestroy() {
  if (!restartUnderWay) SetTimeScale(1);
}

void PausingDialog::SetTimeScale(float scale) {
  Object().GetEngine().SetTimeScale(scale);
}

}  // namespace OrvelHot
