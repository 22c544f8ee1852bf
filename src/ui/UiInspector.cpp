#include "ui/UiInspector.h"

#include <algorithm>

#include "player/Engine.h"
#include "player/SceneObject.h"
#include "ui/Button.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/Sprite.h"

namespace ui {

namespace {

bool Shown(const player::SceneObject& object) {
  return !object.IsDestroyed() && object.ActiveInHierarchy();
}

template <class T>
T* Enabled(const player::SceneObject& object) {
  T* component = object.GetComponent<T>();
  return component && component->Enabled() ? component : nullptr;
}

// The first enabled component of type T on a shown object at or below `object`.
template <class T>
T* FirstShown(const player::SceneObject& object) {
  if (!Shown(object)) return nullptr;
  if (T* found = Enabled<T>(object)) return found;
  for (const auto& child : object.Children())
    if (T* found = FirstShown<T>(*child)) return found;
  return nullptr;
}

ButtonView ViewOf(const player::SceneObject& object, Button& button) {
  ButtonView view;
  view.button = &button;
  view.clickable = button.CanReceiveClick();
  if (const Label* caption = FirstShown<Label>(object)) view.caption = caption->PlainText();
  if (const Sprite* sprite = FirstShown<Sprite>(object)) view.color = sprite->Color();
  return view;
}

void Collect(const player::SceneObject& object, DialogView& dialog, bool& haveMessage) {
  if (!Shown(object)) return;
  if (Button* button = Enabled<Button>(object)) {
    dialog.buttons.push_back(ViewOf(object, *button));
    return;
  }
  if (!haveMessage) {
    if (const Label* label = Enabled<Label>(object)) {
      dialog.message = label->PlainText();
      dialog.markup = label->Text();
      haveMessage = true;
    }
  }
  if (const Grid* grid = Enabled<Grid>(object)) {
    for (player::SceneObject* child : grid->OrderedChildren()) {
      if (child->GetComponent<Panel>()) continue;
      Collect(*child, dialog, haveMessage);
    }
    return;
  }
  for (const auto& child : object.Children()) {
    if (child->GetComponent<Panel>()) continue;  // its own dialog
    Collect(*child, dialog, haveMessage);
  }
}

}  // namespace

std::vector<DialogView> UiInspector::VisibleDialogs(const player::Engine& engine) {
  std::vector<DialogView> dialogs;
  for (const auto& root : engine.RootObjects()) {
    root->Walk([&](player::SceneObject& object) {
      if (!Shown(object)) return;
      const Panel* panel = Enabled<Panel>(object);
      if (!panel) return;
      DialogView dialog;
      dialog.depth = panel->Depth();
      dialog.object = &object;
      bool haveMessage = false;
      Collect(object, dialog, haveMessage);
      if (haveMessage || !dialog.buttons.empty()) dialogs.push_back(std::move(dialog));
    });
  }
  std::stable_sort(dialogs.begin(), dialogs.end(),
                   [](const DialogView& a, const DialogView& b) { return a.depth > b.depth; });
  return dialogs;
}

}  // namespace ui
