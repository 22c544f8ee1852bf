#pragma once
// The script layer's dialog service. So far only its scene helper for render layers; the
// message boxes, toasts and the repair flow join it here. Main thread only.
namespace player {
class SceneObject;
}

namespace OrvelHot {

class UICommon {
 public:
  // Sets the render layer of `go` and, recursively, of its children; stops at an object that
  // already has that layer, without visiting its children. A null object does nothing.
  static void SetSceneObjectLayer(player::SceneObject* go, int layer);
};

}  // namespace OrvelHot
