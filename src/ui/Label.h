#pragma once
// A text label. Its text may hold colour markup: six hexadecimal digits in square brackets start
// a coloured run ("[CC3A35]"), "[-]" ends it. The label keeps the text as given; PlainText() is
// what a player reads.
//
// Fonts: a label draws with its bitmap font when it has one; one without takes the resource
// manager's preferred font (through the bridge) when it starts, if one is set. Its material takes
// the texture "EmojiAtlas.png" as "_MainTex2" at the same time. A bridge call that throws is
// logged and the label goes on. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "player/SceneComponent.h"
#include "ui/UiMaterial.h"

namespace player {
class Font;
}

namespace ui {

class Label : public player::SceneComponent {
 public:
  const std::string& Text() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }
  // The text without its colour markup.
  std::string PlainText() const { return StripMarkup(_text); }

  // Removes every "[RRGGBB]" (six hex digits, either case) and every "[-]"; other brackets stay.
  static std::string StripMarkup(std::string_view text);

  static constexpr const char* EMOJI_ATLAS = "EmojiAtlas.png";
  static constexpr const char* EMOJI_TEXTURE_PROPERTY = "_MainTex2";

  // The bitmap font, or none.
  const std::shared_ptr<player::Font>& BitmapFont() const { return _bitmapFont; }
  void SetBitmapFont(std::shared_ptr<player::Font> font) { _bitmapFont = std::move(font); }
  // The font it draws with: the bitmap font, else the one it took at its start, else none.
  std::shared_ptr<player::Font> Font() const { return _bitmapFont ? _bitmapFont : _font; }
  void SetFont(std::shared_ptr<player::Font> font) { _font = std::move(font); }

  UiMaterial& Material() { return _material; }

 protected:
  void Start() override;

 private:
  std::string _text;
  std::shared_ptr<player::Font> _bitmapFont;
  std::shared_ptr<player::Font> _font;
  UiMaterial _material;
};

}  // namespace ui
