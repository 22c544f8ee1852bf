/*
 * Gives the identity code one-call AES-CBC encryption and decryption through OrvelHot::AesCbc, and
 * random bytes from OpenSSL.
 */
#include "launcher/identity/IdentityCipher.h"

#include <openssl/rand.h>

#include <climits>

#include "data/crypto/AesCbc.h"

namespace OrvelHybrid {

using OrvelHot::CryptoError;

std::vector<std::uint8_t> IdentityCipher::Encrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> plain) {
  // A new cipher object for each call means no chaining state carries over from one message to the
  // next.
  return OrvelHot::AesCbc(key, iv).Encrypt(plain);
}

std::vector<std::uint8_t> IdentityCipher::Decrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> cipher) {
  return OrvelHot::AesCbc(key, iv).Decrypt(cipher);
}

std::vector<std::uint8_t> IdentityCipher::RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // RAND_bytes takes its length as an int, so a larger count would be changed by the cast.
  if (count > static_cast<std::size_t>(INT_MAX)) throw CryptoError("too many random bytes asked for");
  // A count of 0 returns an empty vector without calling the generator. Results other than 1 must
  // throw, or the caller would get the buffer's initial zeros as if they were random.
  if (count != 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw CryptoError("the random generator failed");
  }
  return bytes;
}

}  // namespace OrvelHybrid
