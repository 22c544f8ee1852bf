/*
 * Converts bytes to hexadecimal text and back through one digit table and one digit lookup. Decode
 * checks the whole text before it converts the first pair, so the conversion loop needs no failure
 * path.
 */
#include "data/crypto/HexText.h"

namespace OrvelHot {

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

// Gives -1 for a character outside the two ranges, lower-case letters included; 'C' gives 67 - 65
// + 10 = 12.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string HexText::Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> HexText::Decode(std::string_view text) {
  if (text.size() % 2 != 0 || !IsUpperHex(text)) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  // No -1 can reach the shift after the check above; "A7" gives 10 << 4 | 7 = 167.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(DigitValue(text[2 * i]) << 4 | DigitValue(text[2 * i + 1]));
  return bytes;
}

bool HexText::IsUpperHex(std::string_view text) {
  for (const char c : text)
    if (DigitValue(c) < 0) return false;
  return true;
}

}  // namespace OrvelHot
