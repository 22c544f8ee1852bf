/*
 * Prepares two argument vectors up front, one direct and one through the emulator, and tries them
 * in that order when asked to exec.
 */
#include "support/TargetProgram.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "TargetEmulator.h"

namespace testsupport {

namespace {
// The pointers lead into the strings' own buffers, so texts must not change afterwards. execve
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The emulator of this build with its options; empty for a native build.
std::vector<std::string> Emulator() {
  // The array's last element is left out, so a one-element array gives an empty list.
  return {std::begin(kTargetEmulator), std::end(kTargetEmulator) - 1};
}
}  // namespace

TargetProgram::TargetProgram(const std::string& program, const std::vector<std::string>& args) {
  _direct.push_back(program);
  _direct.insert(_direct.end(), args.begin(), args.end());
  _directArgv = Pointers(_direct);
  _emulated = Emulator();
  if (!_emulated.empty()) {
    _emulated.insert(_emulated.end(), _direct.begin(), _direct.end());
    _emulatedArgv = Pointers(_emulated);
  }
}

void TargetProgram::Exec(char* const envp[]) const {
  execve(_directArgv[0], _directArgv.data(), envp);
  // Any other error is final, and errno still holds it for the caller.
  if (errno != ENOEXEC || _emulatedArgv.empty()) return;
  execve(_emulatedArgv[0], _emulatedArgv.data(), envp);
}

}  // namespace testsupport
