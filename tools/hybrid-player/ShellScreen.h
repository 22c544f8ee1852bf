#pragma once
// What the game shows after the hand-over, as the desktop player draws it on the terminal: the
// windows (message boxes, the repair dialog, the age notice) topmost first by camera depth, then
// the toasts, then the overlays, and whether the game is paused. Keys act on it: 1 to 9 press the
// buttons of the top window (of the top overlay when no window is open), o clicks outside the top
// window. Main thread only; a screen is read and used within one frame.
#include <string>
#include <vector>

#include "ui/UiInspector.h"

namespace player {
class Engine;
}

class ShellScreen {
 public:
  static ShellScreen Read(const player::Engine& engine);

  bool Empty() const { return _windows.empty() && _toasts.empty() && _overlays.empty(); }
  // The screen as printed, one dialog after the other.
  std::string Text() const;
  // The dialogs and their buttons without their texts, which may tick (a countdown): it changes
  // when a dialog opens or closes or a button comes or goes.
  std::string Layout() const;
  // Presses what `key` stands for; false when it stands for nothing now.
  bool Press(char key) const;

 private:
  // The dialog the keys act on, or null.
  const ui::DialogView* Keyed() const;

  std::vector<ui::DialogView> _windows, _toasts, _overlays;
  bool _paused = false;
};
