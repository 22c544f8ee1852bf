/*
 * Builds message boxes and toasts from templates and keeps the boxes in order on one static stack.
 * A box is instantiated, filled and only then stacked, so a template that fails a check is
 * discarded before the stack knows of it. The two counters hold the place and camera depth for the
 * next box, not for the top one, and are recomputed from the stack's size whenever it changes.
 * Closing runs from MessageBox::Close into RemoveMessageBox, which destroys the boxes above and
 * leaves the closing box to its caller. Toasts never enter the stack.
 */
#include "dialogs/UICommon.h"

#include <algorithm>

#include "bridge/GlobalBridge.h"
#include "bridge/sdk/AIhelpService.h"
#include "data/util/Format.h"
#include "dialogs/DialogError.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/MessageBox.h"
#include "dialogs/MessageBoxButton.h"
#include "dialogs/ToastUI.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "player/render/Camera.h"
#include "ui/Grid.h"
#include "ui/Label.h"

namespace OrvelHot {

namespace {

// The support action's completion: it copies what the record needs and never holds the box, as
// the support SDK answers later, maybe after the box closed.
Callback<> SupportCompletion(const std::string& feedbackStr) {
  // The text is captured by value, while the device id, user id and server id are read when the
  // completion runs. A device id "d7", feedback "login" and memory size 4096 make the name
  // "d7(login-4096)".
  return [feedbackStr] {
    const std::string playerName = Format("{0}({1}-{2})", GlobalBridge::BaseDefine_GetDeviceId(), feedbackStr,
                                          player::DeviceFacts::Current().systemMemorySize);
    AIhelpService::Instance().ShowFAQs(playerName, GlobalBridge::BaseDefine_GetUserId(),
                                       std::to_string(GlobalBridge::BaseDefine_GetServerId()), "", "1", "");
  };
}

void Require(const void* part, const std::string& what) {
  if (!part)
    throw DialogError("the " + std::string(UICommon::MESSAGE_BOX_TEMPLATE) + " template has no " + what);
}

void Fill(MessageBox& box, const std::string& title, const std::string& button1Text,
          Callback<MessageBox*> callBack1, const std::optional<std::string>& button2Text,
          Callback<MessageBox*> callBack2, bool showContactOfficial, int timeDuration,
          const std::string& feedbackStr) {
  // These checks come before the first write to the box. button3 is checked further down, since a
  // template without it will do as long as no support button is asked for.
  Require(box.titleLabel, "body label (titleLabel)");
  Require(box.button1, "button1");
  Require(box.button2, "button2");
  Require(box.Object().GetComponentInChildren<player::Camera>(), "camera");
  box.titleLabel->SetText(title);
  box.button1->SetData(button1Text, std::move(callBack1), nullptr);
  if (button2Text) {
    box.button2->SetData(*button2Text, std::move(callBack2), nullptr);
    box.button1->Object().SetLocalPosition(UICommon::LeftButtonPosition);
    box.button2->Object().SetLocalPosition(UICommon::RightButtonPosition);
  } else {
    box.button1->Object().SetLocalPosition(UICommon::CenterButtonPosition);
    box.button2->Object().SetActive(false);
  }
  if (showContactOfficial) {
    Require(box.button3, "button3");
    box.button3->Object().SetActive(true);
    // Built here because feedbackStr is only a reference that may be gone by the time of the
    // click; the click handler then keeps its own copy of the completion.
    Callback<> completion = SupportCompletion(feedbackStr);
    box.button3->SetData(
        GlobalBridge::LocalizationManager_GetString("Contact_Official"),
        [completion](MessageBox*) {
          AIhelpService::Instance().Initialize(
              completion, AIhelpService::GetAIHelpLanguage(GlobalBridge::LocalizationManager_GetLanguage()));
        },
        nullptr);
  }
  // Zero or a negative duration leaves timeLeft as the template set it.
  if (timeDuration > 0) box.timeLeft = timeDuration;
}

}  // namespace

MessageBox* UICommon::ShowMessageBox(const std::string& title, const std::string& button1Text,
                                     Callback<MessageBox*> callBack1,
                                     const std::optional<std::string>& button2Text,
                                     Callback<MessageBox*> callBack2, bool showContactOfficial,
                                     int timeDuration, const std::string& feedbackStr) {
  auto object = DialogTemplates::InstantiateFromBundle(MESSAGE_BOX_TEMPLATE);
  auto* box = object->GetComponent<MessageBox>();
  try {
    if (!box) throw DialogError("the MessageBox template has no MessageBox component");
    Fill(*box, title, button1Text, std::move(callBack1), button2Text, std::move(callBack2),
         showContactOfficial, timeDuration, feedbackStr);
  } catch (...) {
    // The box is not stacked yet, so discarding the copy is the whole clean-up; the error then
    // goes on to the caller.
    DialogTemplates::Discard(*object);
    throw;
  }
  // Stacking comes last because it switches the box off and on: texts, callbacks and timeLeft must
  // be in place by then.
  AddMessageBox(box);
  return box;
}

void UICommon::Prune() {
  const std::size_t before = messageBoxStack.size();
  std::erase_if(messageBoxStack, [](const Entry& entry) {
    // Two tests are needed: the lock fails once the object is freed, while IsDestroyed catches an
    // object that was destroyed but is still held by someone.
    auto object = entry.object.lock();
    return !object || object->IsDestroyed();
  });
  if (messageBoxStack.size() != before) Recount();
}

void UICommon::Recount() {
  const int n = static_cast<int>(messageBoxStack.size());
  // With 2 boxes open this gives z 20 and depth 102, the values the third box will take; with
  // none, 0 and 100.
  currentMessageBoxZ = n * MessageBoxMargin;
  currentMessageBoxCameraDepth = n + MessageBoxStartDepth;
}

void UICommon::AddMessageBox(MessageBox* messageBox) {
  if (!messageBox) return;
  // Must come before the counters are read: if one of 3 stacked boxes was destroyed elsewhere, the
  // new box belongs at z 20 and depth 102, not at 30 and 103.
  Prune();
  player::SceneObject& object = messageBox->Object();
  object.SetWorldPosition({0, 0, static_cast<float>(currentMessageBoxZ)});
  if (auto* camera = object.GetComponentInChildren<player::Camera>())
    camera->SetDepth(static_cast<float>(currentMessageBoxCameraDepth));
  // Pushed only after the place and depth were applied, as the Recount that follows moves both
  // counters on to the next box.
  messageBoxStack.push_back({object.shared_from_this(), messageBox});
  Recount();
  object.SetActive(false);
  object.SetActive(true);
}

void UICommon::RemoveMessageBox(MessageBox* messageBox) {
  Prune();
  auto found = std::find_if(messageBoxStack.begin(), messageBoxStack.end(),
                            [messageBox](const Entry& entry) { return entry.box == messageBox; });
  if (found == messageBoxStack.end()) return;
  // With boxes A, B, C and D, removing B copies C and D, cuts the stack back to A and sets the
  // counters to z 10 and depth 101. Only then are C and D discarded, so code that runs during
  // their destruction already sees the shortened stack. B itself is not destroyed here.
  std::vector<Entry> above(std::next(found), messageBoxStack.end());
  messageBoxStack.erase(found, messageBoxStack.end());
  Recount();
  for (const auto& entry : above)
    if (auto object = entry.object.lock()) DialogTemplates::Discard(*object);
}

std::vector<MessageBox*> UICommon::MessageBoxStack() {
  Prune();
  std::vector<MessageBox*> boxes;
  for (const auto& entry : messageBoxStack) boxes.push_back(entry.box);
  return boxes;
}

ToastUI* UICommon::ShowToast(const std::string& message) {
  auto object = DialogTemplates::InstantiateFromBundle(TOAST_TEMPLATE);
  auto* toast = object->GetComponent<ToastUI>();
  // Everything the toast needs is checked up front: without the scale tween, for one, nothing
  // would ever close it. A failed check discards the copy and passes the error on.
  try {
    if (!toast) throw DialogError("the ToastUI template has no ToastUI component");
    if (!toast->label) throw DialogError("the ToastUI template has no label");
    if (!toast->tweenScale) throw DialogError("the ToastUI template has no scale tween (tweenScale)");
    if (!object->GetComponentInChildren<player::Camera>())
      throw DialogError("the ToastUI template has no camera");
    toast->label->SetText(message);
  } catch (...) {
    DialogTemplates::Discard(*object);
    throw;
  }
  return toast;
}

void UICommon::AddToParent(player::SceneObject* transform, player::SceneObject* parent) {
  if (!transform) return;
  transform->SetParent(parent);
  // Set after SetParent, since local values are relative to the new parent.
  transform->SetLocalPosition({0, 0, 0});
  transform->SetLocalScale({1, 1, 1});
}

void UICommon::RemoveGridChildren(ui::Grid* grid) {
  if (!grid) return;
  player::SceneObject& gridObject = grid->Object();
  // A copy of the list, because detaching the children below changes the grid's own list while the
  // loop runs.
  const auto children = gridObject.Children();
  for (const auto& child : children) gridObject.GetEngine().Destroy(child.get());
  for (const auto& child : children) child->SetParent(nullptr);
}

void UICommon::SetSceneObjectLayer(player::SceneObject* go, int layer) {
  if (!go || go->Layer() == layer) return;
  go->SetLayer(layer);
  for (const auto& child : go->Children()) SetSceneObjectLayer(child.get(), layer);
}

void UICommon::Reset() {
  // Only forgets the boxes; their objects are not destroyed.
  messageBoxStack.clear();
  Recount();
}

}  // namespace OrvelHot
