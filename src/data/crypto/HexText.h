#pragma once
// Bytes as upper-case hexadecimal text, two digits per byte, and back, for the hash and signature
// texts of the release statements. Decoding is strict: an even count of the digits 0-9 and A-F,
// nothing else. Pure functions; safe on any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvelHot {

class HexText {
 public:
  static std::string Encode(std::span<const std::uint8_t> bytes);
  // The bytes, or none when `text` is not upper-case hexadecimal of an even length.
  static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
  // Whether every character is one of 0-9, A-F (true for the empty text).
  static bool IsUpperHex(std::string_view text);
};

}  // namespace OrvelHot
