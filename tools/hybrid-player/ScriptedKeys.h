#pragma once
// Keys pressed for a script (--press), as if typed on a terminal: a pseudo-terminal takes the
// place of standard input for the player's life, so the game and the presenter see a terminal
// and read the keys the way they read a player's. Each key is typed once the game's screen has
// shown the same dialogs (ShellScreen::Layout) for kSettleSeconds, so a key never lands on a
// dialog that is still opening or closing. Main thread only.
#include <string>

class ScriptedKeys {
 public:
  static constexpr double kSettleSeconds = 1.0;

  // Puts the pseudo-terminal on standard input. Throws std::runtime_error when it cannot.
  explicit ScriptedKeys(std::string keys);
  // Puts standard input back.
  ~ScriptedKeys();
  ScriptedKeys(const ScriptedKeys&) = delete;
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  // Called once per frame of the game with its screen; types the next key when it is time.
  void Step(const std::string& layout, bool screenEmpty, double now);
  bool Done() const { return _next >= _keys.size(); }

 private:
  std::string _keys;
  std::size_t _next = 0;
  int _master = -1;
  int _savedStdin = -1;
  std::string _layout;
  double _since = 0;
};
