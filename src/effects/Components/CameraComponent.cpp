/*
 * Finds the camera an effect component acts for, filling an empty handle from its own scene
 * object.
 */
#include "effects/Components/CameraComponent.h"

#include "player/SceneObject.h"

namespace OrvelHot {

player::Camera* CameraComponent::ResolveCamera() {
  // Only an id of 0 counts as empty, so a handle that was set once is not bound to another camera
  // here.
  if (!myCamera.id) myCamera = player::CameraHandle(Object().GetComponent<player::Camera>());
  return myCamera.Get();
}

}  // namespace OrvelHot
