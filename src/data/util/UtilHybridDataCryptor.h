#pragma once
// OrvelBuild::Util::HybridDataCryptor: AES-CBC with PKCS#7 padding over one whole block, with a
// key of 128, 192 or 256 bits and a vector that the caller gives, in the encrypted-data format of
// the hybrid data (ciphertext only). Holds no state; safe on any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/util/Util.h"

namespace OrvelBuild {

class Util::HybridDataCryptor {
 public:
  // Encrypts or decrypts `source`; none on any failure (a key that is not 16, 24 or 32 bytes, a
  // vector that is not 16 bytes, a ciphertext of the wrong length, bad padding).
  static std::optional<std::vector<std::uint8_t>> DoCrypt(bool isEncrypt,
                                                          std::span<const std::uint8_t> source,
                                                          std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> iv);
};

}  // namespace OrvelBuild
