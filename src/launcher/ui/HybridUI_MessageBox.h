#pragma once
// The launcher's message box: a message above a row of coloured buttons. Users make it from the
// "HybridUI_MessageBox" template (RegisterLauncherTemplates) and fill it with Init. It never
// closes by itself: each button's action decides, usually by destroying the box's object.
// The widgets are components of the box's own scene objects. Main thread only.
#include <string>
#include <vector>

#include "launcher/ui/ButtonInfo.h"
#include "player/SceneComponent.h"

namespace ui {
class Grid;
class Label;
class Panel;
}  // namespace ui

namespace OrvelHybrid {

class HybridUI_Button;

class HybridUI_MessageBox : public player::SceneComponent {
 public:
  // The number of boxes currently enabled; a box's panel depth is the count when it was enabled.
  static int _showingCount;

  // Set by the template.
  ui::Panel* _panel = nullptr;
  ui::Label* _message = nullptr;
  ui::Grid* _buttonGrid = nullptr;
  std::string _buttonTemplate;  // name of the object template of one button

  // Sets the message and adds one button per entry, in order; with no entries, one green
  // button captioned with the "yes" text that destroys the box. Then lays the buttons out.
  void Init(const std::string& message, const std::vector<ButtonInfo>& infos);
  // Makes a button from the button template under the grid, named `index` as two digits at
  // least ("00", "01", ...) so the grid keeps the given order, and fills it from `info`.
  HybridUI_Button* AddButton(int index, const ButtonInfo& info);
  // The click handler of this box's buttons: with the button's collider off (no second touch
  // meanwhile), calls its callback with this box; an exception from it is swallowed.
  void OnButtonClick(HybridUI_Button* button);
  // Deliberately does nothing.
  void JustClose();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace OrvelHybrid
