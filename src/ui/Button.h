#pragma once
// A button: a click, delivered by a touch (or by a test or the desktop program through Click()),
// calls the handlers bound to its click event in binding order. A click reaches the button only
// while the button is enabled, its object is active in the scene and the object's Collider is
// enabled; a button without a collider cannot be touched. Before its handlers, a delivered click
// calls the Lua function PRE_CLICK_FUNCTION with the button's object through the bridge (the
// script layer's click sound); what that throws is logged. Main thread only.
#include <functional>
#include <utility>
#include <vector>

#include "player/SceneComponent.h"

namespace ui {

class Collider;

class Button : public player::SceneComponent {
 public:
  using Handler = std::function<void()>;
  static constexpr const char* PRE_CLICK_FUNCTION = "PreClickButton";

  // Binds a handler to the click event; returns an id for RemoveOnClick.
  int AddOnClick(Handler handler);
  void RemoveOnClick(int id);

  // Whether a click would be delivered now.
  bool CanReceiveClick() const;
  // Delivers one click: returns false (and calls nothing) when the button cannot receive it.
  // Handlers may destroy the button's object; it stays usable until Click returns. An exception
  // from a handler goes to the engine log and the remaining handlers still run.
  bool Click();

 private:
  std::vector<std::pair<int, Handler>> _onClick;
  int _nextHandlerId = 1;
};

}  // namespace ui
