#pragma once
// Reads the scene the way a player sees it: the dialogs on screen, topmost first, with their
// message and buttons. Tests check what is shown through it; the desktop player prints it and
// clicks the button the user picks. Main thread only.
//
// A dialog is a panel that is active in the scene and enabled and shows a label or a button; its
// kind is the panel's (a window, a toast or an overlay). Dialogs are ordered topmost first: by
// the depth of the camera that draws them (the nearest enabled camera on the panel's object, on
// an object above it or among the children of one, 0 when there is none), then by panel depth,
// then in scene order. A dialog's outside click is the first enabled OutsideClickMask below its
// panel.
// Its message is the first label met below the panel (depth first, outside buttons); its
// buttons are those below it, a grid's buttons in the grid's order. Its lines are the texts of
// all its shown labels outside buttons, in layout order (a grid's or table's children in their
// order): one line per layout cell, the cell's label texts joined by two spaces, and one per label
// outside any cell; lines without text are left out. Widgets under a nested panel belong to that
// panel's dialog.
#include <string>
#include <vector>

#include "ui/Panel.h"
#include "ui/Rgba.h"

namespace player {
class Engine;
class SceneObject;
}  // namespace player

namespace ui {

class Button;
class OutsideClickMask;

struct ButtonView {
  std::string caption;  // as read, without colour markup
  Rgba color;           // tint of the button's sprite (white when it has none)
  bool clickable = false;
  Button* button = nullptr;  // valid until the button's object is torn down
};

struct DialogView {
  std::string message;             // as read, without colour markup
  std::string markup;              // the message label's text as set
  std::vector<std::string> lines;  // every shown label, as read, in layout order
  int depth = 0;                   // the panel's
  float cameraDepth = 0;           // the camera's that draws it
  PanelKind kind = PanelKind::Window;
  std::vector<ButtonView> buttons;
  OutsideClickMask* outsideClick = nullptr;  // valid like ButtonView::button; null when none
  player::SceneObject* object = nullptr;     // the panel's object; valid like ButtonView::button
};

class UiInspector {
 public:
  // The visible dialogs, topmost first (see above).
  static std::vector<DialogView> VisibleDialogs(const player::Engine& engine);
};

}  // namespace ui
