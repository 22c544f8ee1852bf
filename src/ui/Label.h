#pragma once
// A text label. Its text may hold colour markup: six hexadecimal digits in square brackets start
// a coloured run ("[CC3A35]"), "[-]" ends it. The label keeps the text as given; PlainText() is
// what a player reads. Main thread only.
#include <string>
#include <string_view>

#include "player/SceneComponent.h"

namespace ui {

class Label : public player::SceneComponent {
 public:
  const std::string& Text() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }
  // The text without its colour markup.
  std::string PlainText() const { return StripMarkup(_text); }

  // Removes every "[RRGGBB]" (six hex digits, either case) and every "[-]"; other brackets stay.
  static std::string StripMarkup(std::string_view text);

 private:
  std::string _text;
};

}  // namespace ui
