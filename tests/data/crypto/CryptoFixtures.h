#pragma once
// Byte helpers for the crypto tests.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cryptofixtures {

inline std::vector<std::uint8_t> Hex(std::string_view hex) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not hex");
  };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

// Deterministic filler bytes.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> out(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// The CBC-AES256 example of NIST SP 800-38A (F.2.5): key, vector, first plaintext and
// ciphertext block. A published test vector, used here as a test key only.
inline const std::vector<std::uint8_t> kNistKey =
    Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
inline const std::vector<std::uint8_t> kNistIv = Hex("000102030405060708090a0b0c0d0e0f");
inline const std::vector<std::uint8_t> kNistPlain = Hex("6bc1bee22e409f96e93d7e117393172a");
inline const std::vector<std::uint8_t> kNistCipher = Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6");

// The first block of the CBC examples of NIST SP 800-38A for each AES key size (F.2.1, F.2.3,
// F.2.5): the same vector and plaintext as above.
struct NistCbcExample {
  const char* name;
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> cipher;
};
inline const NistCbcExample kNistCbcExamples[] = {
    {"AES-128", Hex("2b7e151628aed2a6abf7158809cf4f3c"), Hex("7649abac8119b246cee98e9b12e9197d")},
    {"AES-192", Hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"),
     Hex("4f021db243bc633d7178183a9fa071e8")},
    {"AES-256", kNistKey, kNistCipher},
};

}  // namespace cryptofixtures
