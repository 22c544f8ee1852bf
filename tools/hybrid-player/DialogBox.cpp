/*
 * Lays the message and buttons out as content lines first, then measures the widest and draws the
 * frame around them, so the box is only as wide as its text needs.
 */
#include "DialogBox.h"

#include <algorithm>

#include "TerminalText.h"

namespace terminal {

namespace {
constexpr std::size_t kMaxInner = 72;  // a comfortable line to read
constexpr const char* kButtonGap = "   ";

std::string Repeat(const char* cell, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += cell;
  return text;
}
}  // namespace

std::vector<std::string> FrameDialog(const std::string& message, const std::vector<std::string>& buttons,
                                     const std::string& hint, std::size_t width) {
  // Four cells go to the two borders and the space inside each: width 40 leaves 36, 100 is held at
  // 72, and 10 counts as 20 and leaves 16.
  const std::size_t inner = std::min(kMaxInner, std::max<std::size_t>(width, 20) - 4);
  std::vector<std::string> content = Wrap(message, inner);
  if (!buttons.empty()) {
    content.emplace_back();
    std::string row;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const std::string button = "[" + std::to_string(i + 1) + "] " + buttons[i];
      // At inner 36, "[1] Contact Support" (19), the gap (3) and "[2] Try Again" (13) make 35 and
      // share a row; at 34 the second starts a new one.
      if (!row.empty() && Width(row) + Width(kButtonGap) + Width(button) > inner) {
        content.push_back(row);
        row.clear();
      }
      row += (row.empty() ? "" : kButtonGap) + button;
    }
    for (const std::string& line : Wrap(row, inner)) content.push_back(line);
  }
  std::size_t used = 0;
  for (const std::string& line : content) used = std::max(used, Width(line));
  used = std::min(used, inner);

  std::vector<std::string> lines;
  lines.push_back("┌" + Repeat("─", used + 2) + "┐");
  for (const std::string& line : content)
    lines.push_back("│ " + line + std::string(used - std::min(used, Width(line)), ' ') + " │");
  lines.push_back("└" + Repeat("─", used + 2) + "┘");
  if (!hint.empty()) lines.push_back("  " + hint);
  return lines;
}

}  // namespace terminal
