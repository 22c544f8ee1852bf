#pragma once
// AES in CBC mode with PKCS#7 padding over whole in-memory buffers, under a key of 16, 24 or 32
// bytes (AES-128, -192 or -256, chosen by the key's length). The output is the ciphertext alone,
// no header, no vector prefix, no tag; its length is the plain length rounded up to the next
// multiple of 16, plus 16 when already a multiple. The encrypted hybrid data is AES-256: the code
// that decodes its configured key checks for KEY_SIZE bytes.
//
// An AesCbc holds a copy of its key and vector and nothing else; each call makes its own cipher
// context, so one object may be used from several threads at once.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "player/ProjectError.h"

namespace OrvelHot {

// A cipher failure: bad key or vector size, a ciphertext of the wrong length, bad padding.
class CryptoError : public player::ErrorOf<std::runtime_error> {
 public:
  explicit CryptoError(const std::string& message) : ErrorOf(player::ErrorKind::Crypto, message) {}
};

class AesCbc {
 public:
  // The key size of the hybrid data.
  static constexpr std::size_t KEY_SIZE = 32;
  static constexpr std::size_t IV_SIZE = 16;
  static constexpr std::size_t BLOCK_SIZE = 16;

  // Throws CryptoError unless the key has 16, 24 or 32 bytes and the vector 16.
  AesCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv);
  ~AesCbc();
  AesCbc(const AesCbc&) = default;
  AesCbc& operator=(const AesCbc&) = default;

  std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain) const;
  // Throws CryptoError when the length is not a positive multiple of 16 or the padding is wrong
  // (for example after decrypting with a wrong key or damaged data).
  std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> cipher) const;

 private:
  std::vector<std::uint8_t> Run(bool encrypt, std::span<const std::uint8_t> input) const;

  std::vector<std::uint8_t> _key;
  std::vector<std::uint8_t> _iv;
};

}  // namespace OrvelHot
