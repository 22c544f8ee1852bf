// UnicodeText: a label text kept as one code point per UTF-16 position, the indexing that the
// label layout uses to place inline symbols (emoji drawn from an atlas). A code point above
// U+FFFF stands at the position of its first surrogate and the position of the second holds 0.
//
// A value type; a UnicodeText may be used from any thread, but ToArabic calls RTL::Convert and is
// therefore for the main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace RTLService {

class UnicodeText {
 public:
  // Tells whether a code point is an inline symbol of the label, which is drawn as it is.
  using SymbolTest = std::function<bool(char32_t)>;

  UnicodeText() = default;
  // Surrogate pairs become one code point followed by 0; a surrogate without its partner stays
  // as it is.
  explicit UnicodeText(std::u16string_view utf16);

  const std::vector<char32_t>& CodePoints() const { return _codePoints; }
  // The number of positions, which is the UTF-16 length of the text.
  std::size_t Length() const { return _codePoints.size(); }
  std::u16string ToUtf16() const;

  // Converts each run of text between inline symbols with RTL::Convert (digits as written,
  // right-to-left paragraph) and keeps the symbols unchanged and in place. A space goes in front
  // of the first run when it starts with lam followed by alef. Without a test, every code point
  // above U+FFFF (where the emoji are) counts as a symbol.
  UnicodeText ToArabic(const SymbolTest& isSymbol = {}) const;

  friend bool operator==(const UnicodeText&, const UnicodeText&) = default;

 private:
  std::vector<char32_t> _codePoints;
};

}  // namespace RTLService
