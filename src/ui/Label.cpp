#include "ui/Label.h"

#include <cctype>

namespace ui {

namespace {
bool IsColourTag(std::string_view text, std::size_t at) {
  if (at + 8 > text.size() || text[at] != '[' || text[at + 7] != ']') return false;
  for (std::size_t i = at + 1; i < at + 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}
}  // namespace

std::string Label::StripMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
