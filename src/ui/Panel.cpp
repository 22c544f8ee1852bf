/*
 * Turns a kind's name from text into a PanelKind.
 */
#include "ui/Panel.h"

#include "player/scene/SceneDescriptionError.h"

namespace ui {

void Panel::SetKindName(const std::string& name) {
  if (name == "window") {
    _kind = PanelKind::Window;
  } else if (name == "toast") {
    _kind = PanelKind::Toast;
  } else if (name == "overlay") {
    _kind = PanelKind::Overlay;
  } else {
    // Matching is exact, including case; on a throw the previous kind stays.
    throw player::SceneDescriptionError("a panel's kind is window, toast or overlay, not '" + name + "'");
  }
}

}  // namespace ui
