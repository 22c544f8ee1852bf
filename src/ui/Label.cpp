/*
 * Fetches a label's font and emoji texture when it starts, and strips colour markup in a single
 * pass over the text.
 */
#include "ui/Label.h"

#include <cctype>

#include "bridge/GlobalBridge.h"
#include "player/LifecycleBoundary.h"
#include "player/assets/Font.h"
#include "player/assets/Texture.h"

namespace ui {

namespace {
bool IsColourTag(std::string_view text, std::size_t at) {
  // The length test comes first so that the fixed positions of an eight-character tag can be
  // indexed.
  if (at + 8 > text.size() || text[at] != '[' || text[at + 7] != ']') return false;
  for (std::size_t i = at + 1; i < at + 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}
}  // namespace

void Label::Start() {
  if (!_bitmapFont) {
    player::CallGuarded("label preferred font", [&] {
      if (auto preferred = GlobalBridge::ResManager_PreferredFont()) _font = std::move(preferred);
    });
  }
  player::CallGuarded("label emoji atlas", [&] {
    // A null result leaves the material's texture entry untouched.
    if (auto emoji = GlobalBridge::ResManager_GetTexture(EMOJI_ATLAS))
      _material.textures[EMOJI_TEXTURE_PROPERTY] = std::move(emoji);
  });
}

std::string Label::StripMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each step skips a whole tag or copies one character: "[CC3A35]Hi[-]" gives "Hi", while "[x]"
  // is kept.
  for (std::size_t i = 0; i < text.size();) {
    if (IsColourTag(text, i)) {
      i += 8;
    } else if (text.substr(i, 3) == "[-]") {
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace ui
