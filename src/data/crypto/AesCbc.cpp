#include "data/crypto/AesCbc.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "player/HeapTuning.h"

namespace OrvelHot {

namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The EVP interface counts in int; larger buffers go through in pieces of this many bytes (a
// multiple of the block size), so a normal-sized block is still one update call.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

// The cipher for a key of `size` bytes, or nullptr for a size AES does not have.
const EVP_CIPHER* CipherFor(std::size_t size) {
  switch (size) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

}  // namespace

AesCbc::AesCbc(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv)
    : _key(key.begin(), key.end()), _iv(iv.begin(), iv.end()) {
  if (CipherFor(_key.size()) == nullptr)
    throw CryptoError("AES needs a key of 16, 24 or 32 bytes, not " + std::to_string(_key.size()));
  if (_iv.size() != IV_SIZE) throw CryptoError("AES-CBC needs a 16-byte initialisation vector");
}

AesCbc::~AesCbc() {
  OPENSSL_cleanse(_key.data(), _key.size());
}

std::vector<std::uint8_t> AesCbc::Encrypt(std::span<const std::uint8_t> plain) const {
  return Run(true, plain);
}

std::vector<std::uint8_t> AesCbc::Decrypt(std::span<const std::uint8_t> cipher) const {
  if (cipher.empty() || cipher.size() % BLOCK_SIZE != 0) {
    throw CryptoError("AES-CBC ciphertext length is not a positive multiple of 16");
  }
  return Run(false, cipher);
}

std::vector<std::uint8_t> AesCbc::Run(bool encrypt, std::span<const std::uint8_t> input) const {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw CryptoError("cannot make a cipher context");
  if (EVP_CipherInit_ex(ctx.get(), CipherFor(_key.size()), nullptr, _key.data(), _iv.data(),
                        encrypt ? 1 : 0) != 1) {
    throw CryptoError("cannot initialise AES-CBC");
  }
  // PKCS#7 padding is the EVP default.
  std::vector<std::uint8_t> out;
  player::ResizeResident(out, input.size() + BLOCK_SIZE);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < input.size(); pos += kMaxPiece) {
    int n = static_cast<int>(std::min(kMaxPiece, input.size() - pos));
    int len = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + written, &len, input.data() + pos, n) != 1) {
      throw CryptoError("AES-CBC update failed");
    }
    written += static_cast<std::size_t>(len);
  }
  int len = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &len) != 1) {
    throw CryptoError(encrypt ? "AES-CBC final block failed" : "AES-CBC bad padding");
  }
  written += static_cast<std::size_t>(len);
  out.resize(written);
  return out;
}

}  // namespace OrvelHot
