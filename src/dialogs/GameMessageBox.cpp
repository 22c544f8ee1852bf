/*
 * Runs the repair dialog from its two answers to the restarted game. Repair deletes the manifest
 * and passes to RestartGame, which tears down the managers and starts the Reload routine for the
 * steps that must wait. Checks that can refuse the restart come before the teardown.
 * restartUnderWay links the methods: Reload holds it true through a RestartMark, while Repair and
 * RestartGame return early when it is set.
 */
#include "dialogs/GameMessageBox.h"

#include "bridge/GlobalBridge.h"
#include "bridge/platform/PlatformUtilies.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/ManifestFile.h"
#include "dialogs/MessageBoxButton.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/FileSystem.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"
#include "player/scene/SceneManager.h"
#include "ui/Label.h"

namespace OrvelHot {

namespace {

// Marks a restart as under way for as long as the reload routine's frame lives: until it ends, or
// until the dialog that runs it is gone.
struct RestartMark {
  // A reference, so the flag it names must outlive the routine's frame, whose end writes false
  // through it.
  bool& flag;
  explicit RestartMark(bool& f) : flag(f) { flag = true; }
  // Covers every way out of the routine: the early return, the normal end, an exception and a
  // frame destroyed while it waits.
  ~RestartMark() { flag = false; }
  // A copy's destructor would clear the flag while the first mark is still in use.
  RestartMark(const RestartMark&) = delete;
  RestartMark& operator=(const RestartMark&) = delete;
};

// Deletes the manifest when there is one; false (logged) when one is there and stays.
bool DeleteManifest() {
  const std::string path = ManifestFile::Path();
  auto& files = player::FileSystem::Current();
  auto info = files.Stat(path);
  if (!info.Ok()) return true;  // nothing there
  if (info.Value().kind != player::FileKind::File) {
    player::EngineLog::Error("GameMessageBox: " + path + " is not a file; nothing deleted, no restart");
    return false;
  }
  if (auto removed = files.Remove(path); !removed.Ok()) {
    player::EngineLog::Error("GameMessageBox: " + removed.Error() + "; no restart");
    return false;
  }
  return true;
}

}  // namespace

void GameMessageBox::Awake() {
  // This dialog asks a yes-or-no question, so the third button is hidden and Start gives it no
  // text or callback.
  if (button3) button3->Object().SetActive(false);
  PausingDialog::Awake();
}

void GameMessageBox::Start() {
  // Without this, loading the launcher scene would destroy the dialog and with it the Reload
  // routine, which still has the Lua state to destroy.
  Object().GetEngine().DontDestroyOnLoad(&Object());
  if (titleLabel) titleLabel->SetText(GlobalBridge::LocalizationManager_GetString2("clear_res"));
  if (title) title->SetText(GlobalBridge::LocalizationManager_GetString2("gentle_tips"));
  // The callbacks capture nothing and act on the box they are handed, so they hold no pointer to
  // this dialog.
  if (button2)
    button2->SetData(GlobalBridge::LocalizationManager_GetString2("yes"), nullptr, [](GameMessageBox* box) {
      if (box) box->Repair();
    });
  if (button1)
    button1->SetData(GlobalBridge::LocalizationManager_GetString2("no"), nullptr, [](GameMessageBox* box) {
      if (box) box->Cancel();
    });
}

void GameMessageBox::Cancel() {
  SetTimeScale(1);
  Close();
}

void GameMessageBox::Repair() {
  if (restartUnderWay) return;
  // Time resumes before the step that can refuse, so the game is not left frozen behind a dialog
  // that stays open.
  SetTimeScale(1);
  if (!DeleteManifest()) return;
  RestartGame();
}

void GameMessageBox::RestartGame() {
  // Checked here as well as in Repair, because a template can bind to this method directly.
  if (restartUnderWay) return;
  if (!player::SceneManager::BuildSceneName(0)) {
    // Nothing is torn down for a restart that cannot happen.
    player::EngineLog::Error(
        "GameMessageBox: the launcher scene (build index 0) cannot be loaded; no restart");
    return;
  }
  player::CallGuarded("RestartGame: StopBroadcast", [] { PlatformUtilies::StopBroadcast(); });
  player::CallGuarded("RestartGame: PaymentManager_DestroyAll",
                      [] { GlobalBridge::PaymentManager_DestroyAll(); });
  player::CallGuarded("RestartGame: SocialNetworkConnector_DestoryAll",
                      [] { GlobalBridge::SocialNetworkConnector_DestoryAll(); });
  player::CallGuarded("RestartGame: GuideManagerWrapper_DestroyAll",
                      [] { GlobalBridge::GuideManagerWrapper_DestroyAll(); });
  player::CallGuarded("RestartGame: ResManager_Clear", [] { GlobalBridge::ResManager_Clear(); });
  player::CallGuarded("RestartGame: destroying Main", [this] {
    auto& engine = Object().GetEngine();
    if (player::SceneObject* main = engine.Find("Main")) engine.Destroy(main);
  });
  StartRoutine(Reload());
}

player::Routine GameMessageBox::Reload() {
  // The flag turns true when this body starts to run, not when RestartGame is entered.
  RestartMark mark(restartUnderWay);
  auto load = player::SceneManager::LoadSceneAsync(0);
  // The load can still be refused after the earlier name check. Returning here ends the mark, so a
  // later "yes" can try again.
  if (!load) {
    player::EngineLog::Error(
        "GameMessageBox: the launcher scene (build index 0) cannot be loaded; no restart");
    co_return;
  }
  co_await player::Await(load);
  // The Lua state goes only once the load has finished, so scripts can still be called while it is
  // under way.
  player::CallGuarded("RestartGame: LuaManager_DestroyLuaState",
                      [] { GlobalBridge::LuaManager_DestroyLuaState(); });
  // A step that must run belongs above this line: the dialog is destroyed at the end of the frame,
  // which can end the routine at the wait below.
  Close();
  // The unload is the player's: it goes on when this dialog, and with it this routine, is gone.
  co_await player::Await(player::SceneManager::UnloadUnusedAssets());
}

void GameMessageBox::Close() {
  // Leaves the time scale alone, unlike GameReportMessageBox::Close, so a caller that closes a
  // paused dialog must first set it to 1.
  DialogTemplates::Discard(Object());
}

void GameMessageBox::OnMaskClick() {
  if (!outSideClosed) return;
  SetTimeScale(1);
  Close();
}

}  // namespace OrvelHot
