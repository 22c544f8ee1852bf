#pragma once
// One button of a launcher message box. Its template (RegisterLauncherTemplates) sets the
// widgets below and binds the click event to the owning box's OnButtonClick. The widgets are
// components of the button's own scene objects; this component does not own them.
// Main thread only.
#include <functional>

#include "launcher/ui/ButtonInfo.h"
#include "player/SceneComponent.h"

namespace ui {
class Collider;
class Label;
class Sprite;
}  // namespace ui

namespace OrvelHybrid {

class HybridUI_Button : public player::SceneComponent {
 public:
  // Set by the template.
  ui::Sprite* _sprite = nullptr;  // background
  ui::Label* _text = nullptr;     // caption
  ui::Collider* _collider = nullptr;

  const std::function<void(HybridUI_MessageBox&)>& Callback() const { return _callback; }
  void SetCallback(std::function<void(HybridUI_MessageBox&)> callback) { _callback = std::move(callback); }
  ui::Collider* Collider() const { return _collider; }

  // Tint, caption and action from `info`.
  void SetData(const ButtonInfo& info);

 private:
  std::function<void(HybridUI_MessageBox&)> _callback;
};

}  // namespace OrvelHybrid
