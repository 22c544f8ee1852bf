/*
 * Draws 16 random bytes and writes them as a 36-character lowercase version 4 UUID.
 */
#include "launcher/identity/RandomUuid.h"

#include <cstdint>
#include <vector>

#include "launcher/identity/IdentityCipher.h"

namespace OrvelHybrid {

std::string NewRandomUuid() {
  std::vector<std::uint8_t> bytes = IdentityCipher::RandomBytes(16);
  // The low nibble stays random: 0xA7 becomes 0x47.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes group the digits 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace OrvelHybrid
