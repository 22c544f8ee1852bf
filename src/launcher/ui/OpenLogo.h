#pragma once
// Sizes the logo of the launcher scene when the scene wakes. The three logo sprites are set in
// the scene (set them before the component's object becomes active); only usLogo is shown.
// Main thread only.
#include "player/SceneComponent.h"

namespace ui {
class Sprite;
}

namespace OrvelHybrid {

class OpenLogo : public player::SceneComponent {
 public:
  ui::Sprite* usLogo = nullptr;
  ui::Sprite* cnLogo = nullptr;
  ui::Sprite* googleAdLogo = nullptr;

  // Gives `logo` (if any) the width in pixels; its object is switched off and on again so the
  // toolkit lays it out anew.
  void ShowLogo(ui::Sprite* logo, int width);

 protected:
  void Awake() override;
};

}  // namespace OrvelHybrid
