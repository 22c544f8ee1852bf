#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the configured keys and
// vectors and for hash texts. Decoding is strict: the length is a multiple of 4, only alphabet
// characters appear, and "=" appears only as one or two final padding characters; anything else
// is rejected. Pure functions; safe on any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace OrvelHot {

class Base64 {
 public:
  static std::string Encode(std::span<const std::uint8_t> bytes);
  // The decoded bytes, or none when `text` is not well-formed Base64.
  static std::optional<std::vector<std::uint8_t>> Decode(std::string_view text);
};

}  // namespace OrvelHot
