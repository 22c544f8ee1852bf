#include "dialogs/UICommon.h"

#include "player/SceneObject.h"

namespace OrvelHot {

void UICommon::SetSceneObjectLayer(player::SceneObject* go, int layer) {
  if (!go || go->Layer() == layer) return;
  go->SetLayer(layer);
  for (const auto& child : go->Children()) SetSceneObjectLayer(child.get(), layer);
}

}  // namespace OrvelHot
