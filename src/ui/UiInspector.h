#pragma once
// Reads the scene the way a player sees it: the dialogs on screen, topmost first, with their
// message and buttons. Tests check what is shown through it; the desktop player prints it and
// clicks the button the user picks. Main thread only.
//
// A dialog is a panel that is active in the scene and enabled and shows a label or a button.
// Its message is the first label met below the panel (depth first, outside buttons); its
// buttons are those below it, a grid's buttons in the grid's order. Its lines are the texts of
// all its shown labels outside buttons, in layout order (a grid's or table's children in their
// order): one line per layout cell, the cell's label texts joined by two spaces, and one per label
// outside any cell; lines without text are left out. Widgets under a nested panel belong to that
// panel's dialog.
#include <string>
#include <vector>

#include "ui/Rgba.h"

namespace player {
class Engine;
class SceneObject;
}  // namespace player

namespace ui {

class Button;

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
  int depth = 0;
  std::vector<ButtonView> buttons;
  player::SceneObject* object = nullptr;  // the panel's object; valid like ButtonView::button
};

class UiInspector {
 public:
  // The visible dialogs, highest panel depth first (equal depths in scene order).
  static std::vector<DialogView> VisibleDialogs(const player::Engine& engine);
};

}  // namespace ui
