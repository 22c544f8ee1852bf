#pragma once
// Puts a camera into the camera manager's current stack as an overlay (drawn over the base
// camera's image without clearing it). Enabled: takes its own object's camera when
// `overLayCamera` is empty (and only then makes it an overlay), switches multisampling off on
// it, leaves the stack it joined before, joins the current stack and remembers it. Destroyed: it
// leaves that stack. Main thread only.
#include <memory>

#include "player/SceneComponent.h"
#include "player/render/Camera.h"

namespace OrvelHot {

class CameraCtrl_OverLay : public player::SceneComponent {
 public:
  player::CameraHandle overLayCamera;
  std::shared_ptr<player::CameraStack> parentStack;

 protected:
  void OnEnable() override;
  void OnDestroy() override;
};

}  // namespace OrvelHot
