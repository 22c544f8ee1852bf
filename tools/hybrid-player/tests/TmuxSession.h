#pragma once
// A program on a terminal, used as a person uses it: a detached tmux session on a server of its
// own (its socket in the test's folder) runs one command in a pane of a fixed size; the test sends
// keys and reads the screen back. The pane stays after the command ends, with a last line
// "[exited N]". The session and its server are killed when the object goes. One thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TmuxSession {
 public:
  // Throws std::runtime_error when tmux is missing or the session cannot start.
  TmuxSession(const std::filesystem::path& socket, const std::vector<std::string>& command, int columns,
              int rows);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types `keys` (tmux key names, e.g. "2" or "Enter").
  void SendKeys(const std::string& keys);
  // What the pane shows, one text line per screen line.
  std::string Capture() const;
  // Reads the pane every 50 ms until `found` holds for it (returns that screen) or `limit` passed.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& found,
                                     std::chrono::milliseconds limit) const;

 private:
  std::string Tmux(const std::vector<std::string>& args) const;
  std::filesystem::path _socket;
};
