/*
 * Takes a snapshot of the dialogs visible in the engine, sorted by kind, and offers it as text to
 * print, as a layout string to compare and as a target for keys. Keyed picks the one dialog that
 * answers keys, and both Text and Press go through it, so the numbers printed are the ones that
 * work. A snapshot holds pointers to live objects, so it should be read anew for each frame.
 */
#include "ShellScreen.h"

#include <cstdint>

#include "player/Engine.h"
#include "ui/Button.h"
#include "ui/OutsideClickMask.h"

// Dialogs keep the order in which the inspector lists them within their kind, and Keyed relies on
// that when it takes the front one.
ShellScreen ShellScreen::Read(const player::Engine& engine) {
  ShellScreen screen;
  for (auto& dialog : ui::UiInspector::VisibleDialogs(engine)) {
    switch (dialog.kind) {
      case ui::PanelKind::Window:
        screen._windows.push_back(std::move(dialog));
        break;
      case ui::PanelKind::Toast:
        screen._toasts.push_back(std::move(dialog));
        break;
      case ui::PanelKind::Overlay:
        screen._overlays.push_back(std::move(dialog));
        break;
    }
  }
  screen._paused = engine.TimeScale() == 0;
  return screen;
}

// The pointer leads into this screen's own vectors, so it is valid only as long as the screen is.
// Toasts never take keys.
const ui::DialogView* ShellScreen::Keyed() const {
  if (!_windows.empty()) return &_windows.front();
  if (!_overlays.empty()) return &_overlays.front();
  return nullptr;
}

std::string ShellScreen::Text() const {
  // " (paused)" is 9 characters long, and 27 + 9 = 36, so the top border has the same length in
  // both states.
  std::string text = std::string("+-- game screen") + (_paused ? " (paused)" : "") + " " +
                     std::string(_paused ? 27 : 36, '-') + "\n";
  const ui::DialogView* keyed = Keyed();
  auto add = [&](const char* kind, const ui::DialogView& dialog) {
    text += std::string("| ") + kind + "\n";
    for (const auto& line : dialog.lines) {
      std::size_t start = 0;
      while (start <= line.size()) {
        std::size_t end = line.find('\n', start);
        if (end == std::string::npos) end = line.size();
        text += "|   " + line.substr(start, end - start) + "\n";
        start = end + 1;
      }
    }
    std::string buttons;
    for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
      const std::string& caption = dialog.buttons[i].caption;
      // Only the keyed dialog's first nine buttons get a number, as a single digit key cannot
      // reach a tenth; the others are shown in round brackets. Comparing addresses tells the keyed
      // dialog from another with the same content.
      buttons +=
          &dialog == keyed && i < 9 ? "  [" + std::to_string(i + 1) + "] " + caption : "  (" + caption + ")";
    }
    if (&dialog == keyed && dialog.outsideClick) buttons += "  [o] outside";
    if (!buttons.empty()) text += "|  " + buttons + "\n";
  };
  for (const auto& window : _windows) add("window", window);
  for (const auto& toast : _toasts) add("toast", toast);
  for (const auto& overlay : _overlays) add("overlay", overlay);
  text += "+" + std::string(51, '-') + "\n";
  return text;
}

std::string ShellScreen::Layout() const {
  std::string layout;
  for (const auto* group : {&_windows, &_toasts, &_overlays}) {
    for (const auto& dialog : *group) {
      // The object's address tells apart two dialogs with equal captions, so one replacing the
      // other counts as a change. Message text is left out, so a running countdown does not.
      layout += std::to_string(reinterpret_cast<std::uintptr_t>(dialog.object)) + ":";
      for (const auto& button : dialog.buttons) layout += button.caption + ";";
      layout += "|";
    }
  }
  return layout;
}

bool ShellScreen::Press(char key) const {
  const ui::DialogView* keyed = Keyed();
  if (!keyed) return false;
  if (key == 'o') return keyed == &_windows.front() && keyed->outsideClick && keyed->outsideClick->Click();
  if (key < '1' || key > '9') return false;
  // Keys count from 1 and the vector from 0: '3' gives index 2, which needs at least three
  // buttons.
  const auto index = static_cast<std::size_t>(key - '1');
  if (index >= keyed->buttons.size() || !keyed->buttons[index].button) return false;
  return keyed->buttons[index].button->Click();
}
