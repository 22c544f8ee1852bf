#pragma once
// The area around a dialog: a click there, outside the dialog's own widgets, reaches the mask's
// handlers (a dialog closing itself on an outside click binds one). It takes clicks while it is
// enabled and its object is active in the scene. Headless: tests and the desktop player click it
// through Click(); the inspector reports it with its dialog. Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include "player/SceneComponent.h"

namespace ui {

class OutsideClickMask : public player::SceneComponent {
 public:
  using Handler = std::function<void()>;

  int AddOnClick(Handler handler);
  bool CanReceiveClick() const { return IsActiveAndEnabled(); }
  // Delivers one click: false (and nothing called) when the mask cannot take it. A handler may
  // destroy the dialog; one that throws is logged and the others still run.
  bool Click();

 private:
  std::vector<std::pair<int, Handler>> _onClick;
  int _nextHandlerId = 1;
};

}  // namespace ui
