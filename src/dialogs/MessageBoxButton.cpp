/*
 * Stores a button's caption and two callbacks and runs them on a click, each under its own guard.
 */
#include "dialogs/MessageBoxButton.h"

#include "dialogs/DialogError.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"
#include "ui/Label.h"

namespace OrvelHot {

void MessageBoxButton::SetData(const std::string& text, Callback<MessageBox*> onClicked,
                               Callback<GameMessageBox*> onClicked2) {
  // Thrown before anything is assigned, so the earlier callbacks stay in place.
  if (!label) throw DialogError("the button " + Object().Name() + " has no label");
  label->SetText(text);
  OnClicked = std::move(onClicked);
  OnClicked2 = std::move(onClicked2);
}

void MessageBoxButton::OnClick() {
  // Copies: a callback may set the button's data anew while it runs.
  auto first = OnClicked;
  auto second = OnClicked2;
  // Both box pointers are read before the first call, so nothing that callback assigns here
  // changes what the second one receives.
  MessageBox* box = messageBox;
  GameMessageBox* box2 = messageBox2;
  if (first) player::CallGuarded("the first callback of button " + Object().Name(), [&] { first(box); });
  if (second) player::CallGuarded("the second callback of button " + Object().Name(), [&] { second(box2); });
}

}  // namespace OrvelHot
