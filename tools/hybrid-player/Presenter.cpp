/*
 * Writes the run's progress, dialogs and screens to one output stream and reads single keys from
 * standard input. Output and input are tested for a terminal separately, so a piped log can still
 * take keys and a terminal display can run without them. The status line is left without a newline
 * while it is being redrawn; _lineOpen records that, and every block of other output calls EndLine
 * first so as not to continue on it.
 */
#include "Presenter.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "DialogBox.h"
#include "ui/UiInspector.h"

namespace {
termios g_savedTerminal{};
// The status line is redrawn at most this often while only its bytes move.
constexpr double kRedrawSeconds = 0.1;
// The launcher's last step: the code images are handed over, and the game writes lines of its own.
constexpr float kHandOverValue = 0.95f;
}  // namespace

Presenter::Presenter(std::FILE* out)
    : _out(out), _terminal(isatty(fileno(out)) != 0), _interactive(isatty(STDIN_FILENO) != 0) {
  if (_interactive && tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
    termios raw = g_savedTerminal;
    // Without ICANON a key arrives without Enter, and without ECHO it does not appear in the
    // status line. Signal keys such as Ctrl-C keep working, as ISIG is untouched.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // With both at 0 a read returns at once, with or without a key, so the frame loop never waits
    // for input.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    _rawMode = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
}

Presenter::~Presenter() {
  EndLine();
  if (_rawMode) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
}

std::size_t Presenter::TerminalWidth() const {
  winsize size{};
  // A stream that is no terminal fails the call, and some terminals report 0 columns; both get the
  // usual 80.
  if (ioctl(fileno(_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void Presenter::ShowStatus(terminal::StatusView view, double now) {
  const bool newStep = view.step != _lastStep || _statusDue;
  _statusDue = false;
  // Each step counts its own bytes, so samples from the step before would distort the rate.
  if (newStep) _rate.Reset();
  if (view.bytesTotal > 0) _rate.Add(now, view.bytesDone);
  view.bytesPerSecond = _rate.BytesPerSecond();
  // Adding 0.5 rounds to the nearest percent where a bare cast would cut: 0.456 gives 46.
  const int percent = static_cast<int>(view.value * 100.0f + 0.5f);

  if (!_terminal) {
    // One line per step: the bytes of a download do not add lines to a log.
    if (newStep) std::fprintf(_out, "progress %d%% %s\n", percent, view.step.c_str());
    _lastStep = view.step;
    if (newStep) std::fflush(_out);
    return;
  }
  const bool moved = percent != _lastPercent || view.bytesDone != _lastBytes;
  // A new step or percent is drawn at once; a change in bytes alone waits for kRedrawSeconds.
  // Bytes that move 0.05 s after the last draw are skipped, but _lastBytes keeps the drawn value,
  // so a later call still sees the difference and draws it.
  if (!newStep && !(moved && (percent != _lastPercent || now - _lastDraw >= kRedrawSeconds))) return;
  _lastStep = view.step;
  _lastPercent = percent;
  _lastBytes = view.bytesDone;
  _lastDraw = now;
  // The last column stays empty: writing it would wrap the line on some terminals.
  const std::string line = terminal::FormatStatus(view, TerminalWidth() - 1);
  // Back to the first column and erase the line, so a shorter text leaves no remains of a longer
  // one.
  std::fprintf(_out, "\r\x1b[2K%s", line.c_str());
  _lineOpen = true;
  if (view.value >= kHandOverValue) EndLine();
  std::fflush(_out);
}

void Presenter::EndLine() {
  if (_lineOpen) std::fputc('\n', _out);
  _lineOpen = false;
}

bool Presenter::ShowDialogIfNew(const ui::DialogView& dialog, std::optional<double> autoRetrySeconds) {
  // A dialog is known by its object's address, so calling this every frame prints it once.
  if (!_shown.insert(dialog.object).second) return false;
  EndLine();
  if (_terminal) {
    std::vector<std::string> captions;
    for (const auto& button : dialog.buttons) captions.push_back(button.caption);
    std::string hint;
    if (_interactive && !captions.empty())
      hint = captions.size() == 1 ? "press 1" : "press a number, 1 to " + std::to_string(captions.size());
    if (autoRetrySeconds) {
      char wait[96];
      std::snprintf(wait, sizeof wait, "%sretried by itself after %.0f s",
                    hint.empty() ? "" : ", or wait: ", *autoRetrySeconds);
      hint += wait;
    }
    for (const std::string& line : terminal::FrameDialog(dialog.message, captions, hint, TerminalWidth()))
      std::fprintf(_out, "%s\n", line.c_str());
    // The status line goes on below the box.
    _lastStep.clear();
    _lastPercent = -1;
  } else {
    std::fprintf(_out, "+-- dialog ------------------------------------------\n");
    const std::string& message = dialog.message;
    std::size_t start = 0;
    // The <= keeps empty lines: an empty message prints one blank row, and "a\n" prints "a" and a
    // blank row. After the last line `start` is size + 1, which ends the loop.
    while (start <= message.size()) {
      std::size_t end = message.find('\n', start);
      if (end == std::string::npos) end = message.size();
      std::fprintf(_out, "| %s\n", message.substr(start, end - start).c_str());
      start = end + 1;
    }
    for (std::size_t i = 0; i < dialog.buttons.size(); ++i)
      std::fprintf(_out, "|   [%zu] %s\n", i + 1, dialog.buttons[i].caption.c_str());
    std::fprintf(_out, "+----------------------------------------------------\n");
  }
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
  _statusDue = true;  // the status shown after the screen is drawn anew
  std::fputs(screen.c_str(), _out);
  std::fflush(_out);
}

int Presenter::PollKey() {
  // The key is taken from the input even when it is no digit, so a caller that also wants letters
  // has to use PollChar alone.
  const char key = PollChar();
  return key >= '1' && key <= '9' ? key - '0' : 0;
}

char Presenter::PollChar() {
  if (!_interactive) return 0;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  // A timeout of 0 only asks whether a key is waiting.
  if (poll(&fd, 1, 0) <= 0) return 0;
  char key = 0;
  if (read(STDIN_FILENO, &key, 1) != 1) return 0;
  return key;
}
