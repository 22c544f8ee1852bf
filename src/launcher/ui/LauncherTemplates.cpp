/*
 * Builds the launcher's dialog objects in code and registers the builders under their template
 * names. The two builders meet through the name in _buttonTemplate: the box instantiates its
 * buttons by it, so it must match the name registered for BuildButton. Clicks travel the other
 * way, from the button up through its parents to the box.
 */
#include "launcher/ui/LauncherTemplates.h"

#include "launcher/ui/HybridUI_Button.h"
#include "launcher/ui/HybridUI_MessageBox.h"
#include "netdiag/panel/NetTestPanelTemplate.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Sprite.h"

namespace OrvelHybrid {

namespace {

constexpr int kButtonWidth = 240;
constexpr int kButtonHeight = 80;

void BuildMessageBox(player::SceneObject& root) {
  // Components wake once their fields are set, as when a template is copied.
  root.SetActive(false);
  player::Engine& engine = root.GetEngine();
  auto* panel = root.AddComponent<ui::Panel>();
  auto message = engine.CreateObject("Message", &root);
  message->SetLocalPosition({0, 80, 0});
  auto* label = message->AddComponent<ui::Label>();
  auto grid = engine.CreateObject("ButtonGrid", &root);
  grid->SetLocalPosition({0, -80, 0});
  auto* layout = grid->AddComponent<ui::Grid>();
  // Cells are 260 by 90: the 240 by 80 button plus a gap of 20 across and 10 down.
  layout->cellWidth = kButtonWidth + 20;
  layout->cellHeight = kButtonHeight + 10;
  auto* box = root.AddComponent<HybridUI_MessageBox>();
  box->_panel = panel;
  box->_message = label;
  box->_buttonGrid = layout;
  box->_buttonTemplate = "HybridUI_Button";
  // Only now may the box wake: OnEnable needs _panel to set the depth, and with a null panel it
  // would count the box but leave its depth unset.
  root.SetActive(true);
}

void BuildButton(player::SceneObject& root) {
  root.SetActive(false);
  player::Engine& engine = root.GetEngine();
  auto* sprite = root.AddComponent<ui::Sprite>();
  sprite->SetWidth(kButtonWidth);
  sprite->SetHeight(kButtonHeight);
  auto* collider = root.AddComponent<ui::Collider>();
  auto caption = engine.CreateObject("Label", &root);
  auto* label = caption->AddComponent<ui::Label>();
  auto* clickable = root.AddComponent<ui::Button>();
  auto* button = root.AddComponent<HybridUI_Button>();
  button->_sprite = sprite;
  button->_text = label;
  button->_collider = collider;
  player::SceneObject* self = &root;
  // The box is searched for at click time, because no parent need be known while the template is
  // built. For a button under the grid the walk tries the grid, then the box root, and stops at
  // the first message box; without one the click does nothing.
  clickable->AddOnClick([self, button] {
    for (player::SceneObject* o = self->Parent(); o; o = o->Parent()) {
      if (auto* box = o->GetComponent<HybridUI_MessageBox>()) {
        box->OnButtonClick(button);
        return;
      }
    }
  });
  root.SetActive(true);
}

}  // namespace

void RegisterLauncherTemplates(player::Engine& engine) {
  engine.RegisterTemplate("HybridUI_MessageBox", BuildMessageBox);
  engine.RegisterTemplate("HybridUI_Button", BuildButton);
  RegisterNetTestPanelTemplates(engine);
}

}  // namespace OrvelHybrid
