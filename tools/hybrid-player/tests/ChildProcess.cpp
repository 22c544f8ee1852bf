/*
 * Starts a program with fork and exec, collects its joined output and reaps it. With a pipe,
 * ReadUntil and Finish both draw lines from ReadLine, which moves bytes from the pipe through
 * _pending into _output; with a log file there is nothing to read and the output counts as ended
 * from the start. Stop, Running, Finish and the destructor learn the exit through Reap, which
 * stores the status once for all of them.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/TargetProgram.h"

extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extraEnv,
                           const std::optional<std::string>& logFile) {
  int fds[2];
  if (logFile) {
    fds[0] = -1;
    fds[1] = open(logFile->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fds[1] < 0) throw std::runtime_error("cannot open " + *logFile + ": " + std::strerror(errno));
    _eof = true;
  } else if (pipe2(fds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
  }

  // Everything the child needs is built before fork: only async-signal-safe calls after it.
  const testsupport::TargetProgram command(program, args);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Inherited entries that `extraEnv` replaces are left out, so a name does not appear twice
    // with two values.
    if (!extraEnv.count(name)) envText.push_back(entry);
  }
  for (const auto& [name, value] : extraEnv) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of envText, which must not be changed or moved until the
  // child has called exec.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  _pid = fork();
  if (_pid < 0) {
    if (fds[0] >= 0) close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
  }
  if (_pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so they survive exec while the
    // original descriptors close by themselves.
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    command.Exec(envp.data());
    const char message[] = "exec failed\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    // Unlike exit, this does not run the exit handlers or flush the stdio buffers copied from the
    // parent, which would print the parent's text twice.
    _exit(127);
  }
  // The parent must give up its write end, or the pipe would stay open after the child's exit and
  // reading would not reach the end.
  close(fds[1]);
  _fd = fds[0];
}

ChildProcess::~ChildProcess() {
  if (_pid > 0 && !_status) {
    kill(_pid, SIGKILL);
    Reap(true);
  }
  if (_fd >= 0) close(_fd);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::steady_clock::time_point until) {
  for (;;) {
    // Complete lines already buffered are returned even after the deadline, which is checked only
    // before waiting for more.
    const std::size_t newline = _pending.find('\n');
    if (newline != std::string::npos) {
      std::string line = _pending.substr(0, newline);
      _pending.erase(0, newline + 1);
      _output += line + "\n";
      return line;
    }
    if (_eof) {
      // The last line may lack its line feed; it is returned all the same, and _output gets one
      // added.
      if (_pending.empty()) return std::nullopt;
      std::string line = std::move(_pending);
      _pending.clear();
      _output += line + "\n";
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{_fd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = read(_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      _eof = true;
    } else {
      _pending.append(buffer, static_cast<std::size_t>(got));
    }
  }
}

std::optional<std::string> ChildProcess::ReadUntil(const std::function<bool(const std::string&)>& stop,
                                                   std::chrono::seconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (auto line = ReadLine(until)) {
    if (stop(*line)) return line;
  }
  return std::nullopt;
}

std::optional<int> ChildProcess::Finish(std::chrono::seconds deadline,
                                        const std::function<void(const std::string&)>& onLine) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (auto line = ReadLine(until)) {
    if (onLine) onLine(*line);
  }
  if (!_eof) {  // the deadline passed with the output still open
    kill(_pid, SIGKILL);
    Reap(true);
    return std::nullopt;
  }
  // Output that has ended leaves only the exit to wait for; for a child that writes to a log file
  // this is reached at once.
  return Reap(true);
}

void ChildProcess::Stop() {
  if (_pid > 0 && !_status) {
    kill(_pid, SIGTERM);
    Reap(true);
  }
}

bool ChildProcess::Running() {
  // The test is whether Reap has a status at all, so exit status 0 also counts as ended. A child
  // found ended here is reaped, and its status is kept for later calls.
  return _pid > 0 && !_status && !Reap(false);
}

std::optional<int> ChildProcess::Reap(bool block) {
  // A child can be waited for only once, and its pid may then be given to another process, so the
  // stored status must be used from then on.
  if (_status) return _status;
  int raw = 0;
  pid_t done;
  do {
    done = waitpid(_pid, &raw, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != _pid) return std::nullopt;
  // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137, as in a shell.
  _status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return _status;
}
