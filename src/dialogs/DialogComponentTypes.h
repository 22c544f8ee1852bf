#pragma once
// Defines the dialogs and shell screens as component types of object descriptions, with the
// toolkit's widgets (ui::RegisterUiComponentTypes), so that their templates carry their wiring:
//
//   MessageBox            title, titleLabel, timerLabel (labels); button1..3 (MessageBoxButton);
//                         uiCamera; outSideClosed; timeLeft; methods Close, OnMaskClick
//   MessageBoxButton      label, sprite, messageBox, messageBox2; method OnClick
//   ToastUI               uiCamera, label, tweenScale; methods TweenReverse, Destroy
//   GameMessageBox        titleLabel, title, button1..3, uiCamera, outSideClosed;
//                         methods Repair, Cancel, RestartGame, Close, OnMaskClick
//   GameReportMessageBox  outSideClosed; methods Close, OnMaskClick
//   GameUI                button, ageTips, ageVnTips (objects); label, version (labels);
//                         methods ShowMessage, ShowCleanUpBundleUI, ShowAgeLimitTips, Destroy
//   CNEULAUI              tipsObj, upPartObj, paPartObj (objects); tipsTween; upScroll, paScroll;
//                         methods OnClickQuit, OnClickAgree, OnClickUserProtocol, OnClickUPBack,
//                         OnClickPrivacyAgreement, OnClickPABack, OnTweenEnd
//
// Idempotent; main thread only. Call it before any of these templates is built.
namespace OrvelHot {

void RegisterDialogComponentTypes();

}  // namespace OrvelHot
