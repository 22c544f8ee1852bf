#include "Presenter.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "ui/UiInspector.h"

namespace {
termios g_savedTerminal{};
}

Presenter::Presenter(std::FILE* out)
    : _out(out), _terminal(isatty(fileno(out)) != 0), _interactive(isatty(STDIN_FILENO) != 0) {
  if (_interactive && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
    termios raw = g_savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    _rawMode = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

Presenter::~Presenter() {
  EndLine();
  if (_rawMode) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
}

void Presenter::ShowProgress(float value) {
  const int percent = static_cast<int>(value * 100.0f + 0.5f);
  if (percent == _lastPercent) return;
  _lastPercent = percent;
  if (_terminal) {
    const int filled = percent * 30 / 100;
    std::fprintf(_out, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(30 - filled), ' ').c_str(), percent);
    _lineOpen = true;
  } else {
    std::fprintf(_out, "progress %d%%\n", percent);
  }
  std::fflush(_out);
}

void Presenter::EndLine() {
  if (_lineOpen) std::fputc('\n', _out);
  _lineOpen = false;
}

bool Presenter::ShowDialogIfNew(const ui::DialogView& dialog) {
  if (!_shown.insert(dialog.object).second) return false;
  EndLine();
  std::fprintf(_out, "+-- dialog ------------------------------------------\n");
  std::string message = dialog.message;
  std::size_t start = 0;
  while (start <= message.size()) {
    std::size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    std::fprintf(_out, "| %s\n", message.substr(start, end - start).c_str());
    start = end + 1;
  }
  for (std::size_t i = 0; i < dialog.buttons.size(); ++i)
    std::fprintf(_out, "|   [%zu] %s\n", i + 1, dialog.buttons[i].caption.c_str());
  std::fprintf(_out, "+----------------------------------------------------\n");
  std::fflush(_out);
  return true;
}

void Presenter::ShowLines(const std::string& title, const std::vector<std::string>& lines) {
  EndLine();
  std::fprintf(_out, "+-- %s\n", title.c_str());
  for (const auto& line : lines) std::fprintf(_out, "| %s\n", line.c_str());
  std::fprintf(_out, "+----------------------------------------------------\n");
  std::fflush(_out);
}

void Presenter::ShowScreenIfChanged(const std::string& screen) {
  if (screen == _screen) return;
  _screen = screen;
  EndLine();
  _lastPercent = -1;  // a bar shown after the screen is drawn anew
  std::fputs(screen.c_str(), _out);
  std::fflush(_out);
}

int Presenter::PollKey() {
  const char key = PollChar();
  return key >= '1' && key <= '9' ? key - '0' : 0;
}

char Presenter::PollChar() {
  if (!_interactive) return 0;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return 0;
  char key = 0;
  if (read(STDIN_FILENO, &key, 1) != 1) return 0;
  return key;
}
