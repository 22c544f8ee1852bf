/*
 * Ties the names used in object templates to C++ members, one Define chain for each dialog class.
 * A chain gives the type name first, then its Field and Method entries, each pairing a string with
 * a member pointer. The compiler checks the pointers but not the strings, so a misspelt string
 * shows up only when a template uses it. A member can be renamed in C++ without touching templates
 * as long as its string stays the same.
 */
#include "dialogs/DialogComponentTypes.h"

#include "dialogs/CNEULAUI.h"
#include "dialogs/GameMessageBox.h"
#include "dialogs/GameReportMessageBox.h"
#include "dialogs/GameUI.h"
#include "dialogs/MessageBox.h"
#include "dialogs/MessageBoxButton.h"
#include "dialogs/ToastUI.h"
#include "player/render/Camera.h"
#include "player/scene/ComponentTypes.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Sprite.h"
#include "ui/TweenPosition.h"
#include "ui/TweenScale.h"
#include "ui/UiComponentTypes.h"

namespace OrvelHot {

void RegisterDialogComponentTypes() {
  using player::ComponentTypes;
  // The toolkit's widgets are defined ahead of the dialogs, whose fields point at labels, sprites,
  // scroll views and tweens.
  ui::RegisterUiComponentTypes();
  ComponentTypes::Define<MessageBox>("MessageBox")
      .Field("title", &MessageBox::title)
      .Field("titleLabel", &MessageBox::titleLabel)
      .Field("timerLabel", &MessageBox::timerLabel)
      .Field("button1", &MessageBox::button1)
      .Field("button2", &MessageBox::button2)
      .Field("button3", &MessageBox::button3)
      .Field("uiCamera", &MessageBox::uiCamera)
      .Field("outSideClosed", &MessageBox::outSideClosed)
      .Field("timeLeft", &MessageBox::timeLeft)
      .Method("Close", &MessageBox::Close)
      .Method("OnMaskClick", &MessageBox::OnMaskClick);
  ComponentTypes::Define<MessageBoxButton>("MessageBoxButton")
      .Field("label", &MessageBoxButton::label)
      .Field("sprite", &MessageBoxButton::sprite)
      .Field("messageBox", &MessageBoxButton::messageBox)
      .Field("messageBox2", &MessageBoxButton::messageBox2)
      .Method("OnClick", &MessageBoxButton::OnClick);
  ComponentTypes::Define<ToastUI>("ToastUI")
      .Field("uiCamera", &ToastUI::uiCamera)
      .Field("label", &ToastUI::label)
      .Field("tweenScale", &ToastUI::tweenScale)
      .Method("TweenReverse", &ToastUI::TweenReverse)
      .Method("Destroy", &ToastUI::Destroy);
  // Repair and Cancel can be bound by name here as well as through the callbacks that
  // GameMessageBox::Start gives the buttons. A template that binds RestartGame directly restarts
  // without deleting the manifest, which is Repair's step.
  ComponentTypes::Define<GameMessageBox>("GameMessageBox")
      .Field("titleLabel", &GameMessageBox::titleLabel)
      .Field("title", &GameMessageBox::title)
      .Field("button1", &GameMessageBox::button1)
      .Field("button2", &GameMessageBox::button2)
      .Field("button3", &GameMessageBox::button3)
      .Field("uiCamera", &GameMessageBox::uiCamera)
      .Field("outSideClosed", &GameMessageBox::outSideClosed)
      .Method("Repair", &GameMessageBox::Repair)
      .Method("Cancel", &GameMessageBox::Cancel)
      .Method("RestartGame", &GameMessageBox::RestartGame)
      .Method("Close", &GameMessageBox::Close)
      .Method("OnMaskClick", &GameMessageBox::OnMaskClick);
  ComponentTypes::Define<GameReportMessageBox>("GameReportMessageBox")
      .Field("outSideClosed", &GameReportMessageBox::outSideClosed)
      .Method("Close", &GameReportMessageBox::Close)
      .Method("OnMaskClick", &GameReportMessageBox::OnMaskClick);
  // The methods named here take no arguments. LoadResVersion and SetUID need a text, so they are
  // left out and are called from code, for instance by the Lua bindings.
  ComponentTypes::Define<GameUI>("GameUI")
      .Field("button", &GameUI::button)
      .Field("label", &GameUI::label)
      .Field("version", &GameUI::version)
      .Field("ageTips", &GameUI::ageTips)
      .Field("ageVnTips", &GameUI::ageVnTips)
      .Method("ShowMessage", &GameUI::ShowMessage)
      .Method("ShowCleanUpBundleUI", &GameUI::ShowCleanUpBundleUI)
      .Method("ShowAgeLimitTips", &GameUI::ShowAgeLimitTips)
      .Method("Destroy", &GameUI::Destroy);
  // closedAction has no entry because the opener sets it in code. OnTweenEnd needs its entry
  // because no CNEULAUI method calls it: if the tween's end did not reach it, the hint would stay
  // active and OnClickQuit would return early from then on.
  ComponentTypes::Define<CNEULAUI>("CNEULAUI")
      .Field("tipsObj", &CNEULAUI::tipsObj)
      .Field("tipsTween", &CNEULAUI::tipsTween)
      .Field("upPartObj", &CNEULAUI::upPartObj)
      .Field("paPartObj", &CNEULAUI::paPartObj)
      .Field("upScroll", &CNEULAUI::upScroll)
      .Field("paScroll", &CNEULAUI::paScroll)
      .Method("OnClickQuit", &CNEULAUI::OnClickQuit)
      .Method("OnClickAgree", &CNEULAUI::OnClickAgree)
      .Method("OnClickUserProtocol", &CNEULAUI::OnClickUserProtocol)
      .Method("OnClickUPBack", &CNEULAUI::OnClickUPBack)
      .Method("OnClickPrivacyAgreement", &CNEULAUI::OnClickPrivacyAgreement)
      .Method("OnClickPABack", &CNEULAUI::OnClickPABack)
      .Method("OnTweenEnd", &CNEULAUI::OnTweenEnd);
}

}  // namespace OrvelHot
