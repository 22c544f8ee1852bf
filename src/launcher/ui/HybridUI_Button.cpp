/*
 * Copies a ButtonInfo into the button's widgets, skipping unset ones, and replaces the stored
 * action.
 */
#include "launcher/ui/HybridUI_Button.h"

#include "ui/Label.h"
#include "ui/Sprite.h"

namespace OrvelHybrid {

void HybridUI_Button::SetData(const ButtonInfo& info) {
  if (_sprite) _sprite->SetColor(info.BGColor);
  if (_text) _text->SetText(info.Text);
  _callback = info.Callback;
}

}  // namespace OrvelHybrid
