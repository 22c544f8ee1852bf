#pragma once
// The description of one message-box button: background tint, caption and what a click does.
#include <functional>
#include <string>

#include "ui/Rgba.h"

namespace OrvelHybrid {

class HybridUI_MessageBox;

struct ButtonInfo {
  ui::Rgba BGColor;
  std::string Text;
  // Called with the box the button belongs to, so the action can close it; empty: no action.
  std::function<void(HybridUI_MessageBox&)> Callback;
};

}  // namespace OrvelHybrid
