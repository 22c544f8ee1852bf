#pragma once
// The agreement screen a player accepts once: the user agreement and the privacy agreement on
// request, a hint when the player tries to leave without agreeing, and the acceptance stored
// under _cnEULAKey (1) in the stored settings, saved at once so that a crash right after cannot
// lose it. Its opener decides from that value whether to show it and sets closedAction. The
// template binds the buttons to the OnClick... methods and the hint tween's end to OnTweenEnd.
// Main thread only.
#include <string>

#include "bridge/Callback.h"
#include "player/SceneComponent.h"

namespace player {
class SceneObject;
}
namespace ui {
class ScrollView;
class TweenPosition;
}  // namespace ui

namespace OrvelHot {

class CNEULAUI : public player::SceneComponent {
 public:
  player::SceneObject* tipsObj = nullptr;  // the hint
  ui::TweenPosition* tipsTween = nullptr;
  player::SceneObject* upPartObj = nullptr;  // the user agreement page
  player::SceneObject* paPartObj = nullptr;  // the privacy agreement page
  ui::ScrollView* upScroll = nullptr;
  ui::ScrollView* paScroll = nullptr;
  Callback<> closedAction;
  const std::string _cnEULAKey = "ORVEL_CN_EULA_KEY";

  // Shows the hint and plays its tween from the start, unless the hint is showing; the
  // application is not ended.
  void OnClickQuit();
  void OnTweenEnd();
  // Logs "OnClickAgree Start!", stores and saves the acceptance, hides the screen, calls
  // closedAction, logs "OnClickAgree End!".
  void OnClickAgree();
  void OnClickUserProtocol();
  void OnClickUPBack();
  void OnClickPrivacyAgreement();
  void OnClickPABack();

 protected:
  void Start() override;
};

}  // namespace OrvelHot
