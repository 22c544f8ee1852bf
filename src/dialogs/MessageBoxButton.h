#pragma once
// A button of a message box or of the repair dialog. Its template binds the button's click to
// OnClick, which calls OnClicked with the box it belongs to (`messageBox`), then OnClicked2 with
// `messageBox2`; either may be empty, and one that throws is logged without stopping the other.
// A button never closes its box: the callback decides. Main thread only.
#include <string>

#include "bridge/Callback.h"
#include "player/SceneComponent.h"

namespace ui {
class Label;
class Sprite;
}  // namespace ui

namespace OrvelHot {

class MessageBox;
class GameMessageBox;

class MessageBoxButton : public player::SceneComponent {
 public:
  ui::Label* label = nullptr;
  ui::Sprite* sprite = nullptr;  // the template's; not touched here
  Callback<MessageBox*> OnClicked;
  Callback<GameMessageBox*> OnClicked2;
  MessageBox* messageBox = nullptr;
  GameMessageBox* messageBox2 = nullptr;

  // Sets the caption and replaces both callbacks. Throws DialogError without a label.
  void SetData(const std::string& text, Callback<MessageBox*> onClicked,
               Callback<GameMessageBox*> onClicked2);
  void OnClick();
};

}  // namespace OrvelHot
