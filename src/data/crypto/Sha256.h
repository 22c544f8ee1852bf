#pragma once
// SHA-256 of a byte block, and its text form as the release statements carry it: the 32 digest
// bytes in order, each as two upper-case hexadecimal digits (64 characters, the form of the MD5
// texts). Pure functions over OpenSSL's digest; safe on any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace OrvelHot {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  static constexpr std::size_t TEXT_SIZE = 64;

  // Throws CryptoError (AesCbc.h) when the digest cannot be made.
  static Digest Of(std::span<const std::uint8_t> bytes);
  static std::string Text(std::span<const std::uint8_t> bytes);
  // 64 upper-case hexadecimal digits.
  static bool IsText(std::string_view text);
};

}  // namespace OrvelHot
