/*
 * Types a fixed string of keys into a pseudo-terminal whose terminal side replaces standard input.
 * The constructor must run before anything tests standard input for a terminal, and the destructor
 * restores the old one. In between, Step is called per frame and writes at most one key per call.
 */
#include "ScriptedKeys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::runtime_error Failure(const char* what) {
  return std::runtime_error(std::string("--press: ") + what + ": " + std::strerror(errno));
}

}  // namespace

ScriptedKeys::ScriptedKeys(std::string keys) : _keys(std::move(keys)) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal.
  _master = posix_openpt(O_RDWR | O_NOCTTY);
  if (_master < 0) throw Failure("cannot open a pseudo-terminal");
  if (grantpt(_master) != 0 || unlockpt(_master) != 0) {
    close(_master);
    throw Failure("cannot unlock the pseudo-terminal");
  }
  const char* name = ptsname(_master);
  const int terminal = name ? open(name, O_RDWR | O_NOCTTY) : -1;
  if (terminal < 0) {
    close(_master);
    throw Failure("cannot open the pseudo-terminal's terminal side");
  }
  _savedStdin = dup(STDIN_FILENO);
  if (dup2(terminal, STDIN_FILENO) < 0) {
    close(terminal);
    close(_master);
    throw Failure("cannot put the pseudo-terminal on standard input");
  }
  // Standard input is now a second descriptor for the same terminal side, so this one is no longer
  // needed.
  close(terminal);
}

ScriptedKeys::~ScriptedKeys() {
  if (_savedStdin >= 0) {
    dup2(_savedStdin, STDIN_FILENO);
    close(_savedStdin);
  }
  if (_master >= 0) close(_master);
}

void ScriptedKeys::Step(const std::string& layout, bool screenEmpty, double now) {
  if (Done()) return;
  // Any change, or an empty screen, starts the wait again from `now`.
  if (layout != _layout || screenEmpty) {
    _layout = layout;
    _since = now;
    return;
  }
  if (now - _since < kSettleSeconds) return;
  const char key = _keys[_next++];
  if (write(_master, &key, 1) != 1) _next = _keys.size();  // the terminal is gone: no more keys
  // With a key typed at 5.0 s and the next frame at 5.02 s, that frame's layout differs from the
  // empty one and restarts the wait, so the next key comes at 6.02 s at the earliest.
  _layout.clear();  // the next key waits for the screen the press leads to
  _since = now;
}
