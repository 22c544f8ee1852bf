/*
 * Keeps one shared list of enabled surfaces and one begin-camera subscription per surface.
 * OnEnable takes both, and OnDisable or the destructor gives them back. A subscription id of 0
 * means that there is none.
 */
#include "effects/Water/ShallowWater.h"

#include <algorithm>
#include <stdexcept>

#include "player/SceneObject.h"
#include "player/render/Camera.h"
#include "player/render/MeshRenderer.h"
#include "player/render/RenderPipeline.h"

namespace OrvelHot {

// The local static is built on first use, so it does not depend on the initialization order of
// other source files.
std::vector<ShallowWater*>& ShallowWater::_visibles() {
  static std::vector<ShallowWater*> set;
  return set;
}

const std::vector<ShallowWater*>& ShallowWater::visibles() {
  return _visibles();
}

// Repeats the cleanup of OnDisable, because the subscribed lambda and the list both hold a raw
// pointer to this object and must not outlive it.
ShallowWater::~ShallowWater() {
  if (_subscription) player::RenderPipeline::RemoveBeginCameraRendering(_subscription);
  std::erase(_visibles(), this);
}

void ShallowWater::OnEnable() {
  auto& set = _visibles();
  // A repeated OnEnable keeps the surface's place and adds no second entry, which would make the
  // mask draw it twice.
  if (std::find(set.begin(), set.end(), this) == set.end()) set.push_back(this);
  if (!_subscription)
    _subscription = player::RenderPipeline::AddBeginCameraRendering(
        [this](player::RenderContext& context, player::Camera& camera) {
          OnBeginCameraRendering(context, camera);
        });
}

void ShallowWater::OnDisable() {
  if (_subscription) player::RenderPipeline::RemoveBeginCameraRendering(_subscription);
  // Lets a later OnEnable subscribe again and keeps the destructor from removing the same id
  // twice.
  _subscription = 0;
  std::erase(_visibles(), this);
}

void ShallowWater::OnBeginCameraRendering(player::RenderContext& /*context*/, player::Camera& camera) {
  auto* renderer = Object().GetComponent<player::MeshRenderer>();
  if (!renderer || !renderer->SharedMaterial())
    throw std::runtime_error("shallow water " + Object().Name() + " has no renderer with a material");
  const player::Matrix4x4 view = camera.WorldToCameraMatrix();
  const player::Matrix4x4 projection = player::GetDeviceProjectionMatrix(camera.ProjectionMatrix(), false);
  const player::Matrix4x4 vp = projection * view;
  renderer->SharedMaterial()->SetMatrix("MatrixVP", vp);
  renderer->SharedMaterial()->SetMatrix("MatrixInvVP", vp.Inverse());
}

}  // namespace OrvelHot
