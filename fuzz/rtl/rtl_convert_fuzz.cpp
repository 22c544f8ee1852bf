// Fuzz target for the right-to-left converter. The first byte picks the number format and the
// context; the rest is read as UTF-16 code units (little-endian pairs), any value allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtl/RTL.h"
#include "rtl/UnicodeText.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using RTLService::RTL;
  if (size == 0) return 0;
  const auto format = static_cast<RTL::NumberFormat>(data[0] & 3);
  const bool isLTRContext = (data[0] & 4) != 0;
  std::u16string text;
  text.reserve((size - 1) / 2);
  for (std::size_t i = 1; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  const std::u16string out = RTL::Convert(std::u16string_view(text), format, isLTRContext);
  // A word never grows and every space adds at most one space (an empty word stands as a space
  // and the words are joined by single spaces), so a text of n code units gives at most 2n + 1.
  Check(out.size() <= 2 * text.size() + 1);
  Check(RTL::CurrentNumberFormat() == format && RTL::CurrentIsLTRContext() == isLTRContext);
  // The shaped line keeps its length, or loses one unit per lam-alef ligature.
  Check(RTL::ShapeLine(text).size() <= text.size());

  if ((data[0] & 8) != 0) {
    const RTLService::UnicodeText unicodeText(text);
    Check(unicodeText.ToUtf16() == text);
    unicodeText.ToArabic();
  }
  return 0;
}
