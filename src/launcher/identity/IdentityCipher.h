#pragma once
// AES in CBC mode with PKCS#7 padding under a key of 16, 24 or 32 bytes (AES-128, -192 or -256
// chosen by the key's length; OrvelHot::AesCbc does the work), and fresh random bytes from
// OpenSSL's generator: the cipher of the identity files and of the script layer's string
// encryption. Stateless; any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace OrvelHybrid {

class IdentityCipher {
 public:
  static constexpr std::size_t BLOCK_SIZE = 16;

  // Both throw OrvelHot::CryptoError for a key of another length or a vector that is not 16
  // bytes; Decrypt also for a cipher text that is not a positive multiple of 16 bytes or whose
  // padding is wrong.
  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> iv,
                                           std::span<const std::uint8_t> plain);
  static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> iv,
                                           std::span<const std::uint8_t> cipher);

  // `count` bytes from the cryptographic random generator; throws OrvelHot::CryptoError when it
  // cannot deliver.
  static std::vector<std::uint8_t> RandomBytes(std::size_t count);
};

}  // namespace OrvelHybrid
