#pragma once
// Shows what a player would see. On a terminal: one status line redrawn in place (the launcher's
// step, its bar, and in a download step the bytes, rate and time left) and every launcher dialog
// as a framed box with numbered buttons, which the number keys press. Not on a terminal (a pipe,
// CI): plain lines, one per step ("progress 45% patch download") and the dialog as
// "+-- dialog ---" followed by its lines. Main thread only.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "StatusLine.h"

namespace player {
class SceneObject;
}  // namespace player

namespace ui {
struct DialogView;
}  // namespace ui

class Presenter {
 public:
  explicit Presenter(std::FILE* out);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The launcher's status at real time `now` (seconds); view.bytesPerSecond is measured here.
  void ShowStatus(terminal::StatusView view, double now);
  // A dialog seen for the first time is printed; returns true then. `autoRetrySeconds` is the
  // player's --auto-retry, for the line that says how the dialog is answered.
  bool ShowDialogIfNew(const ui::DialogView& dialog, std::optional<double> autoRetrySeconds);
  // The game's screen (ShellScreen::Text) is printed when it differs from the one printed last.
  void ShowScreenIfChanged(const std::string& screen);
  // A number key pressed on the terminal since the last call (1-based), or 0.
  int PollKey();
  // Prints a titled block of lines (a panel as a player reads it).
  void ShowLines(const std::string& title, const std::vector<std::string>& lines);
  // Any key pressed on the terminal since the last call, or 0 (always 0 without a terminal).
  char PollChar();
  // Ends the status line so later output starts on a fresh one.
  void EndLine();
  bool Interactive() const { return _interactive; }

 private:
  std::size_t TerminalWidth() const;

  std::FILE* _out;
  bool _terminal;
  bool _interactive;
  bool _lineOpen = false;
  std::string _lastStep;
  bool _statusDue = false;  // shown at the next call even in the same step (after a game screen)
  int _lastPercent = -1;
  double _lastDraw = -1;
  std::uint64_t _lastBytes = 0;
  terminal::TransferRate _rate;
  std::set<const player::SceneObject*> _shown;
  std::string _screen;
  bool _rawMode = false;
};
