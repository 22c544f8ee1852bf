#pragma once
// Shows what a player would see: the progress bar (drawn in place on a terminal, one line per
// new value otherwise) and the launcher's dialogs with their text and numbered buttons. On a
// terminal, the number keys press the buttons. Main thread only.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace player {
class Engine;
class SceneObject;
}  // namespace player

namespace ui {
class ProgressBar;
struct DialogView;
}  // namespace ui

class Presenter {
 public:
  explicit Presenter(std::FILE* out);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void ShowProgress(float value);
  // A dialog seen for the first time is printed; returns true then.
  bool ShowDialogIfNew(const ui::DialogView& dialog);
  // The game's screen (ShellScreen::Text) is printed when it differs from the one printed last.
  void ShowScreenIfChanged(const std::string& screen);
  // A number key pressed on the terminal since the last call (1-based), or 0.
  int PollKey();
  // Prints a titled block of lines (a panel as a player reads it).
  void ShowLines(const std::string& title, const std::vector<std::string>& lines);
  // Any key pressed on the terminal since the last call, or 0 (always 0 without a terminal).
  char PollChar();
  // Ends the progress line so later output starts on a fresh one.
  void EndLine();
  bool Interactive() const { return _interactive; }

 private:
  std::FILE* _out;
  bool _terminal;
  bool _interactive;
  bool _lineOpen = false;
  int _lastPercent = -1;
  std::set<const player::SceneObject*> _shown;
  std::string _screen;
  bool _rawMode = false;
};
