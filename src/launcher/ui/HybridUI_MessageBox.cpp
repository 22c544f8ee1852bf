/*
 * Fills a message box from a text and a list of ButtonInfo, and runs the actions of its buttons.
 * Init goes through AddButton, which instantiates the button template and hands the entry to the
 * button's SetData; a later click arrives in OnButtonClick, which reads the callback stored there.
 * The boxes share _showingCount, which OnEnable raises and OnDisable lowers, so each enable must
 * be matched by one disable.
 */
#include "launcher/ui/HybridUI_MessageBox.h"

#include <cstdlib>
#include <memory>

#include "launcher/ui/HybridUI_Button.h"
#include "launcher/ui/Multilanguage.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "ui/Collider.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/Panel.h"

namespace OrvelHybrid {

int HybridUI_MessageBox::_showingCount = 0;

namespace {
// Decimal with at least two digits, the sign before them: 3 -> "03", 12 -> "12", -1 -> "-01".
std::string TwoDigits(int value) {
  // Widened to long long first, because the absolute value of the smallest int does not fit an
  // int.
  std::string digits = std::to_string(std::abs(static_cast<long long>(value)));
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}
}  // namespace

void HybridUI_MessageBox::OnEnable() {
  ++_showingCount;
  // The box counts itself first, so the first one gets depth 1 and a second one enabled over it
  // gets depth 2.
  if (_panel) _panel->SetDepth(_showingCount);
}

void HybridUI_MessageBox::OnDisable() {
  --_showingCount;
}

void HybridUI_MessageBox::Init(const std::string& message, const std::vector<ButtonInfo>& infos) {
  if (_message) _message->SetText(message);
  if (infos.empty()) {
    ButtonInfo close;
    close.BGColor = ui::Rgba{0, 1, 0, 1};
    close.Text = Multilanguage::GetString("yes");
    close.Callback = [](HybridUI_MessageBox& box) { box.Object().GetEngine().Destroy(&box.Object()); };
    AddButton(0, close);
  } else {
    for (std::size_t i = 0; i < infos.size(); ++i) AddButton(static_cast<int>(i), infos[i]);
  }
  if (_buttonGrid) _buttonGrid->Reposition();
}

HybridUI_Button* HybridUI_MessageBox::AddButton(int index, const ButtonInfo& info) {
  player::SceneObject* parent = _buttonGrid ? &_buttonGrid->Object() : &Object();
  auto object = Object().GetEngine().Instantiate(_buttonTemplate, parent);
  object->SetActive(true);
  object->SetLocalScale({1, 1, 1});
  // Padding keeps text order equal to index order up to 99: "02" sorts before "10", while "2"
  // would sort after it.
  object->SetName(TwoDigits(index));
  auto* button = object->GetComponent<HybridUI_Button>();
  if (button) button->SetData(info);
  return button;
}

void HybridUI_MessageBox::OnButtonClick(HybridUI_Button* button) {
  if (!button) return;
  // The callback may destroy this box and run a frame, tearing it and the button down; keep
  // both alive until we are done.
  std::shared_ptr<player::SceneObject> keepBox = Object().shared_from_this();
  std::shared_ptr<player::SceneObject> keepButton = button->Object().shared_from_this();
  ui::Collider* collider = button->Collider();
  if (collider) collider->SetEnabled(false);
  // A copy, so the function being run survives if the action sets a new callback on its own
  // button.
  if (const auto callback = button->Callback()) {
    try {
      callback(*this);
    } catch (...) {
      // A failing action must not leave the button dead.
    }
  }
  if (collider) collider->SetEnabled(true);
}

void HybridUI_MessageBox::JustClose() {}

}  // namespace OrvelHybrid
