#pragma once
// The script layer's dialog service: stacked message boxes with one, two or three buttons, an
// optional countdown and an optional support button; toasts; and scene helpers for dialogs.
// Main thread only.
//
// Stacking: the i-th open box (from 0, bottom first) sits at world z = i x MessageBoxMargin and
// its camera draws at depth MessageBoxStartDepth + i, above every box below it. The stack holds
// its boxes weakly and lives for the process: a box destroyed by anything else (a scene load) is
// pruned, and the counters follow, before the stack is used.
//
// Templates: "MessageBox" and "ToastUI" come from the script layer's bundle manager
// (GlobalBridge::BundleManager_GetAsset) under their names with the object-template extension.
// A template that is missing or lacks what the dialog needs raises DialogError; nothing is then
// stacked and no copy is left.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Callback.h"
#include "player/Spatial.h"

namespace player {
class SceneObject;
}
namespace ui {
class Grid;
}

namespace OrvelHot {

class MessageBox;
class ToastUI;

class UICommon {
 public:
  static inline player::Vector3 LeftButtonPosition{-305, -238, 0};
  static inline player::Vector3 RightButtonPosition{305, -238, 0};
  static inline player::Vector3 CenterButtonPosition{0, -238, 0};
  static constexpr int MessageBoxStartZ = 0;  // not read: the stack starts at 0 by its arithmetic
  static constexpr int MessageBoxMargin = 10;
  static constexpr int MessageBoxStartDepth = 100;
  static inline int currentMessageBoxZ = 0;
  static inline int currentMessageBoxCameraDepth = MessageBoxStartDepth;

  static constexpr const char* MESSAGE_BOX_TEMPLATE = "MessageBox";
  static constexpr const char* TOAST_TEMPLATE = "ToastUI";

  // Shows a box: `title` is its body text; button 1 gets button1Text and callBack1. With a
  // button2Text (an empty one counts) button 2 shows with callBack2, the two buttons left and
  // right; without, button 1 sits in the centre and button 2 is hidden. With showContactOfficial
  // button 3 opens the support FAQ, its record carrying feedbackStr. timeDuration > 0 starts a
  // countdown of that many seconds of game time when the box starts. Returns the box, valid until
  // its object is torn down (the end of the frame in which it closes). Throws DialogError.
  static MessageBox* ShowMessageBox(const std::string& title, const std::string& button1Text,
                                    Callback<MessageBox*> callBack1,
                                    const std::optional<std::string>& button2Text,
                                    Callback<MessageBox*> callBack2, bool showContactOfficial,
                                    int timeDuration, const std::string& feedbackStr);
  // Puts the box on top of the stack (place, camera depth, counters) and lays it out anew by
  // deactivating and reactivating it.
  static void AddMessageBox(MessageBox* messageBox);
  // Takes the box and every box above it off the stack, destroying those above; a box not in
  // the stack changes nothing.
  static void RemoveMessageBox(MessageBox* messageBox);
  // The open boxes, bottom first (pruned).
  static std::vector<MessageBox*> MessageBoxStack();

  // Shows a toast with `message`; it closes itself through its template's tween. Returns it
  // (valid like a box). Throws DialogError.
  static ToastUI* ShowToast(const std::string& message);

  // Makes `transform` a child of `parent` at local position (0, 0, 0) and local scale (1, 1, 1).
  static void AddToParent(player::SceneObject* transform, player::SceneObject* parent);
  // Destroys the object of every child of the grid (at the end of the frame) and detaches them all
  // now, so the grid is empty at once.
  static void RemoveGridChildren(ui::Grid* grid);
  // Sets the render layer of `go` and, recursively, of its children; stops at an object that
  // already has that layer, without visiting its children. A null object does nothing.
  static void SetSceneObjectLayer(player::SceneObject* go, int layer);

  // An empty stack and the counters at their start (tests).
  static void Reset();

 private:
  struct Entry {
    std::weak_ptr<player::SceneObject> object;
    MessageBox* box;
  };
  static void Prune();
  static void Recount();

  static inline std::vector<Entry> messageBoxStack;
};

}  // namespace OrvelHot
