/*
 * Builds the list of dialogs by walking each root object and opening one record at each shown,
 * enabled panel. For a panel, a climb towards the root finds the camera depth, a search finds the
 * outside-click mask, and a recursive pass gathers message, lines and buttons, stopping at buttons
 * and at nested panels. Nothing is kept between calls, and the records hold raw pointers into the
 * scene. A sort at the end puts the topmost dialog first.
 */
#include "ui/UiInspector.h"

#include <algorithm>

#include "player/Engine.h"
#include "player/SceneObject.h"
#include "player/render/Camera.h"
#include "ui/Button.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/OutsideClickMask.h"
#include "ui/Panel.h"
#include "ui/Sprite.h"
#include "ui/Table.h"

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
  // A hidden object ends the search of its whole branch, so nothing below it is found.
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
  // The search starts at the button's own object, so a label there wins over one on a child.
  if (const Label* caption = FirstShown<Label>(object)) view.caption = caption->PlainText();
  if (const Sprite* sprite = FirstShown<Sprite>(object)) view.color = sprite->Color();
  return view;
}

// `cell` collects the label texts of the layout cell being visited (none outside cells).
void Collect(const player::SceneObject& object, DialogView& dialog, bool& haveMessage,
             std::vector<std::string>* cell) {
  if (!Shown(object)) return;
  if (Button* button = Enabled<Button>(object)) {
    dialog.buttons.push_back(ViewOf(object, *button));
    return;
  }
  if (const Label* label = Enabled<Label>(object)) {
    // A flag, not an empty message, marks the first label: a label with no text still takes the
    // message, and a later one does not replace it.
    if (!haveMessage) {
      dialog.message = label->PlainText();
      dialog.markup = label->Text();
      haveMessage = true;
    }
    std::string text = label->PlainText();
    if (!text.empty()) {
      if (cell) {
        cell->push_back(std::move(text));
      } else {
        dialog.lines.push_back(std::move(text));
      }
    }
  }
  std::vector<player::SceneObject*> laidOut;
  if (const Grid* grid = Enabled<Grid>(object)) {
    laidOut = grid->OrderedChildren();
  } else if (const Table* table = Enabled<Table>(object)) {
    laidOut = table->OrderedChildren();
  } else {
    for (const auto& child : object.Children()) {
      if (child->GetComponent<Panel>()) continue;  // its own dialog
      Collect(*child, dialog, haveMessage, cell);
    }
    return;
  }
  for (player::SceneObject* child : laidOut) {
    // The check ignores whether the nested panel is enabled, so a disabled one is left out too.
    if (child->GetComponent<Panel>()) continue;
    std::vector<std::string> texts;
    // A layout inside a cell passes the outer cell on, so a table within a grid cell adds to that
    // cell's one line. Texts "Gold" and "50" of one cell become "Gold  50".
    Collect(*child, dialog, haveMessage, cell ? cell : &texts);
    if (cell || texts.empty()) continue;
    std::string line = texts.front();
    for (std::size_t i = 1; i < texts.size(); ++i) line += "  " + texts[i];
    dialog.lines.push_back(std::move(line));
  }
}

const player::Camera* EnabledCamera(const player::SceneObject& object) {
  const auto* camera = object.GetComponent<player::Camera>();
  return camera && camera->IsActiveAndEnabled() ? camera : nullptr;
}

// At each level the object's own camera is tried before those of its direct children, and the
// first level with an enabled camera decides.
float DrawingCameraDepth(const player::SceneObject& panelObject) {
  for (const player::SceneObject* at = &panelObject; at; at = at->Parent()) {
    if (const auto* camera = EnabledCamera(*at)) return camera->Depth();
    for (const auto& child : at->Children())
      if (const auto* camera = EnabledCamera(*child)) return camera->Depth();
  }
  return 0;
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
      dialog.kind = panel->Kind();
      dialog.cameraDepth = DrawingCameraDepth(object);
      dialog.object = &object;
      dialog.outsideClick = FirstShown<OutsideClickMask>(object);
      bool haveMessage = false;
      Collect(object, dialog, haveMessage, nullptr);
      if (haveMessage || !dialog.buttons.empty()) dialogs.push_back(std::move(dialog));
    });
  }
  // Panels equal in both depths keep the order of the walk, which is why the sort must be stable.
  std::stable_sort(dialogs.begin(), dialogs.end(), [](const DialogView& a, const DialogView& b) {
    if (a.cameraDepth != b.cameraDepth) return a.cameraDepth > b.cameraDepth;
    return a.depth > b.depth;
  });
  return dialogs;
}

}  // namespace ui
