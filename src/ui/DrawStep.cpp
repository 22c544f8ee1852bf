/*
 * Walks the scene tree and refreshes the shader of each active label's and sprite's material, one
 * guarded lookup at a time.
 */
#include "ui/DrawStep.h"

#include "bridge/GlobalBridge.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace ui {

namespace {
void Resolve(UiMaterial& material, std::size_t& asked) {
  ++asked;
  // The count rises before the lookup, so one that throws is included; the assignment is then
  // skipped and the material keeps its earlier shader.
  player::CallGuarded("draw step shader lookup",
                      [&] { material.shader = GlobalBridge::GetShader(material.shaderName, ""); });
}
}  // namespace

std::size_t DrawStep::Run(player::SceneObject& root) {
  std::size_t asked = 0;
  root.Walk([&](player::SceneObject& object) {
    if (!object.ActiveInHierarchy()) return;
    for (const auto& component : object.Components()) {
      if (!component->IsActiveAndEnabled()) continue;
      if (auto* label = dynamic_cast<Label*>(component.get())) Resolve(label->Material(), asked);
      if (auto* sprite = dynamic_cast<Sprite*>(component.get())) Resolve(sprite->Material(), asked);
    }
  });
  return asked;
}

}  // namespace ui
