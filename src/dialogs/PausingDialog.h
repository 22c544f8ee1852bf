#pragma once
// A dialog that pauses the game while it shows: the repair dialog and the age-limit notice. It
// sets the time scale to 0 when it wakes, and whoever closes it sets 1 again. However it goes
// (closed, destroyed by a scene load, by anything) its destroy sets 1 unless a restart of the
// game is under way, so the game is never left standing still. Main thread only.
#include "player/SceneComponent.h"

namespace OrvelHot {

class PausingDialog : public player::SceneComponent {
 public:
  // Between GameMessageBox::RestartGame and the end (or failure) of its reload.
  static bool RestartUnderWay() { return restartUnderWay; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  void SetTimeScale(float scale);

  static inline bool restartUnderWay = false;
};

}  // namespace OrvelHot
