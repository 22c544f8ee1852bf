#pragma once
// Starts a program of this build from a test. On the build machine that is a plain exec. A cross
// build's tests run under an emulator (arm64 under qemu-user): there the kernel starts an arm64
// program itself only when a binfmt handler for the format is registered, and otherwise refuses
// it with ENOEXEC; the program is then started through the same emulator the tests run under.
// Both set-ups work, and programs of the build machine (nginx, openssl) start directly.
//
// The argument vectors are built in the constructor, so that Exec may run in a child between
// fork and exec (it only calls execve). Not copied or moved: the vectors point into the object.
#include <string>
#include <vector>

namespace testsupport {

class TargetProgram {
 public:
  TargetProgram(const std::string& program, const std::vector<std::string>& args);
  TargetProgram(const TargetProgram&) = delete;
  TargetProgram& operator=(const TargetProgram&) = delete;

  // Replaces the calling process with the program, through the emulator when the kernel cannot
  // run it. Returns only when the program could not be started, with errno set.
  void Exec(char* const envp[]) const;

  // The argument vector for a launcher that starts the program itself (a shell, tmux): in a cross
  // build through the emulator, which runs the program whether or not the kernel could.
  const std::vector<std::string>& Command() const { return _emulated.empty() ? _direct : _emulated; }

 private:
  std::vector<std::string> _direct;    // program, args...
  std::vector<std::string> _emulated;  // emulator, its options, program, args...; empty natively
  std::vector<char*> _directArgv;
  std::vector<char*> _emulatedArgv;
};

}  // namespace testsupport
