#pragma once
// A panel draws the widgets below it; a panel of greater depth draws above one of lower depth
// (under the same camera; cameras of greater depth draw above, see UiInspector). Its kind tells
// what a player takes it for: a window (a dialog to answer), a toast (a passing notice) or an
// overlay (a corner display that stays). Main thread only.
#include <string>

#include "player/SceneComponent.h"

namespace ui {

enum class PanelKind { Window, Toast, Overlay };

class Panel : public player::SceneComponent {
 public:
  int Depth() const { return _depth; }
  void SetDepth(int depth) { _depth = depth; }
  PanelKind Kind() const { return _kind; }
  void SetKind(PanelKind kind) { _kind = kind; }
  // "window", "toast" or "overlay"; another name throws player::SceneDescriptionError.
  void SetKindName(const std::string& name);

 private:
  int _depth = 0;
  PanelKind _kind = PanelKind::Window;
};

}  // namespace ui
