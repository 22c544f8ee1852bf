/*
 * Keeps the corner text current and opens the two built-in dialogs. LoadResVersion and SetUID each
 * store their value and rebuild the whole text, so they may come in either order and be repeated.
 * Awake publishes the instance before Start fills in the texts.
 */
#include "dialogs/GameUI.h"

#include "bridge/GlobalBridge.h"
#include "data/util/Format.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/GameMessageBox.h"
#include "dialogs/GameReportMessageBox.h"
#include "dialogs/ManifestFile.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "ui/Label.h"

namespace OrvelHot {

namespace {

bool AnyShown(const player::Engine& engine, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (engine.Find(name)) return true;
  return false;
}

}  // namespace

void GameUI::Awake() {
  Object().SetName("GameUI");
  _instance = this;
  Object().GetEngine().DontDestroyOnLoad(&Object());
  if (button) button->SetActive(ManifestFile::Exists());
}

void GameUI::Start() {
  if (label) label->SetText(GlobalBridge::LocalizationManager_GetString2("self_repair"));
  ShowMessage();
}

void GameUI::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

void GameUI::LoadResVersion(const std::string& resourceVersion) {
  resVersion = resourceVersion;
  ShowMessage();
}

void GameUI::SetUID(const std::string& id) {
  uid = id;
  ShowMessage();
}

void GameUI::ShowMessage() {
  if (version) version->SetText(GetMessage());
}

std::string GameUI::GetMessage() const {
  std::string text = Format("App v{0}", GlobalBridge::GameConfig_GetVersion());
  // With app version 1.2, resource version 7 and user id 42 the lines are App v1.2, Res v7 and UID
  // 42. An empty value leaves no blank line.
  if (!resVersion.empty()) text = Format("{0}\nRes v{1}", text, resVersion);
  if (!uid.empty()) text = Format("{0}\nUID {1}", text, uid);
  return text;
}

void GameUI::ShowCleanUpBundleUI() {
  const std::string name = GameMessageBox::TEMPLATE;
  // Instantiated copies carry the "(Clone)" suffix; the plain name also catches an object that
  // goes by the template's own name.
  if (AnyShown(Object().GetEngine(), {GameMessageBox::TEMPLATE, "GameMessageBox(Clone)"})) return;
  DialogTemplates::InstantiateBuiltIn(name);
}

void GameUI::ShowAgeLimitTips() {
  // Yields to other kinds of dialog too, whereas ShowCleanUpBundleUI looks only for its own kind
  // and can open over a notice.
  if (AnyShown(Object().GetEngine(), {"MessageBox(Clone)", "GameMessageBox(Clone)",
                                      "GameReportMessageBox(Clone)", "GameReportMessageBox"}))
    return;
  DialogTemplates::InstantiateBuiltIn(GameReportMessageBox::TEMPLATE);
}

void GameUI::Destroy() {
  // Cleared now because OnDestroy comes later: for the rest of the frame Instance() would
  // otherwise return an overlay on its way out.
  if (_instance == this) _instance = nullptr;
  DialogTemplates::Discard(Object());
}

}  // namespace OrvelHot
