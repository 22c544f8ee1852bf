#include "launcher/identity/IdentityCipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

#include "data/crypto/AesCbc.h"

namespace OrvelHybrid {

namespace {

using OrvelHot::CryptoError;

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* CipherFor(std::size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      throw CryptoError("AES needs a key of 16, 24 or 32 bytes, not " + std::to_string(keyLength));
  }
}

std::vector<std::uint8_t> Run(bool encrypt, std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input) {
  const EVP_CIPHER* cipher = CipherFor(key.size());
  if (iv.size() != IdentityCipher::BLOCK_SIZE)
    throw CryptoError("AES-CBC needs a 16-byte initialisation vector");
  // Identity texts are small; one update call must hold the whole input.
  if (input.size() > static_cast<std::size_t>(INT_MAX) - IdentityCipher::BLOCK_SIZE) {
    throw CryptoError("AES-CBC input too large");
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("cannot make a cipher context");
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    throw CryptoError("cannot initialise AES-CBC");
  }
  // PKCS#7 padding is the EVP default.
  std::vector<std::uint8_t> out(input.size() + IdentityCipher::BLOCK_SIZE);
  int written = 0;
  if (!input.empty() &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1) {
    throw CryptoError("AES-CBC update failed");
  }
  int last = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    throw CryptoError(encrypt ? "AES-CBC final block failed" : "AES-CBC bad padding");
  }
  out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return out;
}

}  // namespace

std::vector<std::uint8_t> IdentityCipher::Encrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> plain) {
  return Run(true, key, iv, plain);
}

std::vector<std::uint8_t> IdentityCipher::Decrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> cipher) {
  if (cipher.empty() || cipher.size() % BLOCK_SIZE != 0) {
    throw CryptoError("AES-CBC cipher text length is not a positive multiple of 16");
  }
  return Run(false, key, iv, cipher);
}

std::vector<std::uint8_t> IdentityCipher::RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > static_cast<std::size_t>(INT_MAX)) throw CryptoError("too many random bytes asked for");
  if (count != 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw CryptoError("the random generator failed");
  }
  return bytes;
}

}  // namespace OrvelHybrid
