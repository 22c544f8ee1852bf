/*
 * Moves a camera between overlay stacks as its component is enabled and destroyed, using the
 * remembered stack to undo the earlier join.
 */
#include "effects/Components/CameraCtrl_OverLay.h"

#include <algorithm>

#include "bridge/GlobalBridge.h"
#include "player/SceneObject.h"

namespace OrvelHot {

void CameraCtrl_OverLay::OnEnable() {
  if (!overLayCamera.Get()) {
    auto* own = Object().GetComponent<player::Camera>();
    if (!own) return;
    overLayCamera = player::CameraHandle(own);
    own->SetRenderType(player::CameraRenderType::Overlay);
  }
  player::Camera* camera = overLayCamera.Get();
  camera->SetAllowMSAA(false);
  // Leaving the old stack first keeps the camera from being listed twice when the component is
  // enabled again.
  if (parentStack) std::erase(*parentStack, overLayCamera);
  GlobalBridge::CameraManager_AddOverLayCamera(camera);
  parentStack = GlobalBridge::CameraManager_CurrentCamStack();
}

void CameraCtrl_OverLay::OnDestroy() {
  // Tests the stored id instead of resolving the camera, so the entry is also erased when the
  // camera itself is already gone.
  if (parentStack && overLayCamera.id) std::erase(*parentStack, overLayCamera);
}

}  // namespace OrvelHot
