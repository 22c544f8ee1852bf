/*
 * Shows and hides parts of one screen in answer to clicks. Start hides the hint and both pages, so
 * whatever state the template leaves them in, a player first sees none of them. Agreeing stores
 * the choice before the screen is hidden and closedAction runs, so that callback can already read
 * the value 1.
 */
#include "dialogs/CNEULAUI.h"

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"
#include "player/StoredSettings.h"
#include "ui/ScrollView.h"
#include "ui/TweenPosition.h"

namespace OrvelHot {

namespace {

void Hide(player::SceneObject* object) {
  if (object) object->SetActive(false);
}

// Opens a page at its start, unless it is open.
void OpenPage(player::SceneObject* page, ui::ScrollView* scroll) {
  // A page already open is left alone, so a second click does not throw the reader back to the
  // top.
  if (!page || page->ActiveSelf()) return;
  page->SetActive(true);
  if (scroll) scroll->ResetPosition();
}

}  // namespace

void CNEULAUI::Start() {
  Hide(tipsObj);
  Hide(upPartObj);
  Hide(paPartObj);
}

void CNEULAUI::OnClickQuit() {
  if (!tipsObj || tipsObj->ActiveSelf()) return;
  tipsObj->SetActive(true);
  if (tipsTween) {
    tipsTween->ResetToBeginning();
    tipsTween->PlayForward();
  }
}

void CNEULAUI::OnTweenEnd() {
  Hide(tipsObj);
}

void CNEULAUI::OnClickAgree() {
  player::EngineLog::Info("OnClickAgree Start!");
  player::StoredSettings::SetInt(_cnEULAKey, 1);
  player::StoredSettings::Save();  // a failure is logged by the store; the value stays in memory
  Object().SetActive(false);
  if (closedAction) {
    // The call goes through a copy, so the callback may clear or replace closedAction while it
    // runs.
    auto action = closedAction;
    player::CallGuarded("CNEULAUI closedAction", action);
  }
  player::EngineLog::Info("OnClickAgree End!");
}

void CNEULAUI::OnClickUserProtocol() {
  OpenPage(upPartObj, upScroll);
}

void CNEULAUI::OnClickUPBack() {
  if (upPartObj && upPartObj->ActiveSelf()) upPartObj->SetActive(false);
}

void CNEULAUI::OnClickPrivacyAgreement() {
  OpenPage(paPartObj, paScroll);
}

void CNEULAUI::OnClickPABack() {
  if (paPartObj && paPartObj->ActiveSelf()) paPartObj->SetActive(false);
}

}  // namespace OrvelHot
