#pragma once
// The repair dialog: the component on the built-in "GameMessageBox" template, opened by the
// shell's repair button (GameUI::ShowCleanUpBundleUI). It pauses the game while it shows. "no"
// (Cancel) resumes and closes; "yes" (Repair) resumes, deletes the script layer's resource
// manifest when there is one and restarts the game:
//
//   RestartGame: stop the replay broadcast, PaymentManager_DestroyAll, SocialNetworkConnector_
//   DestoryAll, GuideManagerWrapper_DestroyAll, ResManager_Clear, destroy the object "Main" if
//   there is one, then the reload routine: load build scene 0 (the launcher, which goes straight
//   to scene entry on a second start) and wait for it; LuaManager_DestroyLuaState; close the
//   dialog; release the assets nothing uses any more.
//
// Every step of RestartGame is guarded: one that throws is logged and the next still runs. The
// dialog survives the scene load it starts and closes itself after it. A manifest that is there
// but cannot be deleted (a folder, a refusal) is logged and nothing restarts; the dialog stays.
// A launcher scene that cannot be loaded is logged before anything is torn down; the game runs on
// and the dialog stays. A click outside the dialog (when outSideClosed) resumes the game and
// closes it, as "no" does.
// A second "yes" while a restart is under way does nothing. Main thread only.
#include "dialogs/PausingDialog.h"
#include "player/Routine.h"

namespace player {
class Camera;
}
namespace ui {
class Label;
}

namespace OrvelHot {

class MessageBoxButton;

class GameMessageBox : public PausingDialog {
 public:
  static constexpr const char* TEMPLATE = "GameMessageBox";

  ui::Label* titleLabel = nullptr;  // the body
  ui::Label* title = nullptr;       // the header
  MessageBoxButton* button1 = nullptr;
  MessageBoxButton* button2 = nullptr;
  MessageBoxButton* button3 = nullptr;
  player::Camera* uiCamera = nullptr;
  bool outSideClosed = false;

  void Repair();
  void Cancel();
  void RestartGame();
  // Destroys the dialog (hidden at once).
  void Close();
  void OnMaskClick();

 protected:
  void Awake() override;
  void Start() override;

 private:
  player::Routine Reload();
};

}  // namespace OrvelHot
