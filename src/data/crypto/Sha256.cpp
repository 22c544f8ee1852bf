/*
 * Hashes a block with one OpenSSL call, and writes or recognises the digest as text through
 * HexText.
 */
#include "data/crypto/Sha256.h"

#include <openssl/evp.h>

#include "data/crypto/AesCbc.h"
#include "data/crypto/HexText.h"

namespace OrvelHot {

Sha256::Digest Sha256::Of(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int length = 0;
  // A return of 1 is not enough: the reported length must also fill the 32-byte array, or the
  // digest is refused.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size())
    throw CryptoError("SHA-256 failed");
  return digest;
}

std::string Sha256::Text(std::span<const std::uint8_t> bytes) {
  return HexText::Encode(Of(bytes));
}

bool Sha256::IsText(std::string_view text) {
  return text.size() == TEXT_SIZE && HexText::IsUpperHex(text);
}

}  // namespace OrvelHot
