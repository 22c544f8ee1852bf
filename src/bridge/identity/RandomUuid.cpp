/*
 * Turns sixteen random bytes into UUID text, fixing the version and variant bits before any digit
 * is written.
 */
#include "bridge/identity/RandomUuid.h"

#include <openssl/rand.h>

#include <cstdint>

#include "data/crypto/AesCbc.h"

namespace OrvelHot {

std::string NewRandomUuid() {
  std::uint8_t bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw CryptoError("the random generator failed");
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    // A dash goes in front of bytes 4, 6, 8 and 10, so after 8, 12, 16 and 20 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace OrvelHot
