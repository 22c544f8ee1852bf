/*
 * Builds an AES-CBC cipher for each call and runs the whole input through it in the chosen
 * direction.
 */
#include "data/util/UtilHybridDataCryptor.h"

#include <exception>

#include "data/crypto/AesCbc.h"

namespace OrvelBuild {

std::optional<std::vector<std::uint8_t>> Util::HybridDataCryptor::DoCrypt(
    bool isEncrypt, std::span<const std::uint8_t> source, std::span<const std::uint8_t> key,
    std::span<const std::uint8_t> iv) {
  try {
    // Constructed inside the try so that an exception over the key or vector also becomes none.
    OrvelHot::AesCbc aes(key, iv);
    return isEncrypt ? aes.Encrypt(source) : aes.Decrypt(source);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace OrvelBuild
