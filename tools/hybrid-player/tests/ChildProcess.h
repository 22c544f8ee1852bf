#pragma once
// A program run as a child process by the end-to-end tests, with standard output and standard
// error joined either in one pipe that the test reads line by line or in a log file (for servers,
// whose output nobody reads while they run). Programs of this build that the kernel cannot run
// (a cross build under an emulator) start through the emulator (TargetProgram). The object owns
// the process: its destructor kills a child that is still running and reaps it. One thread only.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `program` with `args`; the environment is this process's plus `extraEnv`; the output
  // goes to `logFile` when one is given. Throws std::runtime_error when the process cannot start.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {},
               const std::optional<std::string>& logFile = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until a line for which `stop` returns true (returns that line), the end of the
  // output or the deadline (none then). Every line read is kept in Output().
  std::optional<std::string> ReadUntil(const std::function<bool(const std::string&)>& stop,
                                       std::chrono::seconds deadline);
  // Reads all output, calling `onLine` for each line, and waits for the exit. Returns the exit
  // status, 128 + signal for a killed child, or none when the deadline passed (the child is then
  // killed).
  std::optional<int> Finish(std::chrono::seconds deadline,
                            const std::function<void(const std::string&)>& onLine = {});
  // Asks the child to stop (SIGTERM) and reaps it.
  void Stop();
  bool Running();
  const std::string& Output() const { return _output; }
  pid_t Pid() const { return _pid; }

 private:
  // One line from the pipe, or none at the end of the output or the deadline.
  std::optional<std::string> ReadLine(std::chrono::steady_clock::time_point until);
  std::optional<int> Reap(bool block);

  pid_t _pid = -1;
  int _fd = -1;
  bool _eof = false;
  std::optional<int> _status;
  std::string _pending;
  std::string _output;
};
