/*
 * Drives a terminal through separate short runs of the tmux client. What lasts between calls lives
 * in the tmux server behind the socket: the constructor starts the session there, the other
 * methods address it by name, and the destructor kills the server.
 */
#include "TmuxSession.h"

#include <stdexcept>
#include <thread>

#include "ChildProcess.h"

namespace {

const char* const kTmux = "/usr/bin/tmux";
const char* const kSession = "player";

// One word for sh -c: in single quotes, each quote written as '\''.
std::string Quoted(const std::string& word) {
  std::string text = "'";
  // For example, it's becomes 'it'\''s'.
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

TmuxSession::TmuxSession(const std::filesystem::path& socket, const std::vector<std::string>& command,
                         int columns, int rows)
    : _socket(socket) {
  if (!std::filesystem::exists(kTmux))
    throw std::runtime_error(std::string(kTmux) +
                             " is missing: the terminal tests run the player in tmux; install the Debian "
                             "package tmux (./dev.sh test does)");
  std::string shell;
  for (const std::string& word : command) shell += (shell.empty() ? "" : " ") + Quoted(word);
  // echo runs directly after the command, so $? is still its status. The sleep keeps the shell,
  // and with it the pane, alive for ten minutes so the last screen can be read.
  shell += "; echo \"[exited $?]\"; sleep 600";
  Tmux({"new-session", "-d", "-s", kSession, "-x", std::to_string(columns), "-y", std::to_string(rows), "sh",
        "-c", shell});
}

TmuxSession::~TmuxSession() {
  // Tmux throws on failure, and an exception must not leave a destructor.
  try {
    Tmux({"kill-server"});
  } catch (...) {
    // The server is gone already.
  }
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) const {
  // The empty configuration keeps a user's own tmux settings out of the test.
  std::vector<std::string> all = {"-S", _socket.string(), "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  ChildProcess tmux(kTmux, all);
  const std::optional<int> status = tmux.Finish(std::chrono::seconds(20));
  // An empty optional also differs from 0, so a run without an exit status throws too.
  if (status != 0) throw std::runtime_error("tmux " + args.front() + " failed: " + tmux.Output());
  return tmux.Output();
}

void TmuxSession::SendKeys(const std::string& keys) {
  Tmux({"send-keys", "-t", kSession, keys});
}

std::string TmuxSession::Capture() const {
  return Tmux({"capture-pane", "-p", "-t", kSession});
}

std::optional<std::string> TmuxSession::WaitFor(const std::function<bool(const std::string&)>& found,
                                                std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::string screen = Capture();
    // Checked before the deadline, so even a zero limit reads the screen once.
    if (found(screen)) return screen;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}
