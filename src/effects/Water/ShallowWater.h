#pragma once
// A shallow-water surface: a scene component on an object with a renderer. While enabled it is
// in `visibles` (in the order surfaces were enabled; the refraction mask draws them in that
// order) and, whenever a camera begins rendering, sets on its renderer's shared material
// "MatrixVP" := device projection x view of that camera and "MatrixInvVP" := its inverse. The
// material is shared: every object using it sees the matrices of the camera that began last.
// Main thread only.
#include <vector>

#include "player/SceneComponent.h"

namespace player {
class Camera;
class RenderContext;
}  // namespace player

namespace OrvelHot {

class ShallowWater : public player::SceneComponent {
 public:
  ~ShallowWater() override;
  static const std::vector<ShallowWater*>& visibles();
  // The per-camera callback. Throws std::runtime_error when the object has no renderer.
  void OnBeginCameraRendering(player::RenderContext& context, player::Camera& camera);
  bool Subscribed() const { return _subscription != 0; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  static std::vector<ShallowWater*>& _visibles();
  int _subscription = 0;
};

}  // namespace OrvelHot
