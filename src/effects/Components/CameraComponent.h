#pragma once
// What the effect components share: the camera they act for (`myCamera`), which defaults to the
// camera on their own scene object when left empty. Main thread only.
#include "player/SceneComponent.h"
#include "player/render/Camera.h"

namespace OrvelHot {

class CameraComponent : public player::SceneComponent {
 public:
  player::CameraHandle myCamera;

 protected:
  // Fills an empty `myCamera` from the own object; the camera, or null when there is none.
  player::Camera* ResolveCamera();
};

}  // namespace OrvelHot
