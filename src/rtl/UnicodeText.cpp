/*
 * Maps UTF-16 to one slot per unit and back, and converts the text between symbols. ToArabic walks
 * the slots once, gathers what is not a symbol into a run, passes each finished run to
 * RTL::Convert and builds a new UnicodeText from the joined result. It and ToUtf16 skip the slot
 * after a code point above U+FFFF, so they depend on the 0 that the constructor puts there.
 */
#include "rtl/UnicodeText.h"

#include "rtl/RTL.h"

namespace RTLService {
namespace {

void AppendUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 leaves 0xF600, whose upper bits (0x3D) give 0xD83D and whose lower ten (0x200) give
    // 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

UnicodeText::UnicodeText(std::u16string_view utf16) {
  _codePoints.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      _codePoints.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      _codePoints.push_back(0);
      ++i;
    } else {
      _codePoints.push_back(c);
    }
  }
}

std::u16string UnicodeText::ToUtf16() const {
  std::u16string out;
  out.reserve(_codePoints.size());
  for (std::size_t i = 0; i < _codePoints.size(); ++i) {
    AppendUtf16(_codePoints[i], out);
    if (_codePoints[i] >= 0x10000) ++i;  // the 0 that holds the second surrogate's position
  }
  return out;
}

UnicodeText UnicodeText::ToArabic(const SymbolTest& isSymbol) const {
  const auto symbol = [&isSymbol](char32_t cp) { return isSymbol ? isSymbol(cp) : cp >= 0x10000; };
  std::u16string out;
  std::u16string run;
  bool firstRun = true;
  const auto flushRun = [&] {
    if (run.empty()) return;
    // The added space moves everything after it up by one position.
    if (firstRun && run.size() >= 2 && run[0] == 0x0644 && run[1] == 0x0627) run.insert(0, 1, u' ');
    firstRun = false;
    out += RTL::Convert(std::u16string_view(run), RTL::NumberFormat::Context, false);
    run.clear();
  };
  for (std::size_t i = 0; i < _codePoints.size(); ++i) {
    const char32_t cp = _codePoints[i];
    if (symbol(cp)) {
      flushRun();
      AppendUtf16(cp, out);
    } else {
      AppendUtf16(cp, run);
    }
    if (cp >= 0x10000) ++i;
  }
  // The last run has no symbol behind it to flush it.
  flushRun();
  return UnicodeText(out);
}

}  // namespace RTLService
