/*
 * Wraps OpenSSL's EVP calls in owners that free keys, contexts and BIOs on early returns and
 * throws. Verify answers false on failure, while the private key's operations throw CryptoError.
 * Generate and FromPem hand a raw key to an Ed25519PrivateKey, which then owns it; Sign, PublicKey
 * and ToPem only use it.
 */
#include "data/crypto/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>
#include <utility>

#include "data/crypto/AesCbc.h"

namespace OrvelHot {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

}  // namespace

bool Ed25519::Verify(const PublicKey& key, std::span<const std::uint8_t> message,
                     const Signature& signature) {
  const Key pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const Context ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  // The digest stays null because Ed25519 does its own hashing and OpenSSL refuses a separate one.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // An error may come back as a negative number, which a plain truth test would take for a match.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Ed25519PrivateKey Ed25519PrivateKey::Generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!key) throw CryptoError("cannot make an Ed25519 key");
  return Ed25519PrivateKey(key);
}

Ed25519PrivateKey Ed25519PrivateKey::FromPem(std::string_view pem) {
  // The BIO takes an int length, and a negative one would make it read up to a NUL, which a
  // string_view need not have.
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) throw CryptoError("the key text is too long");
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw CryptoError("cannot read the key text");
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw CryptoError("the key text holds no private key in PEM form");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) throw CryptoError("the key is not an Ed25519 key");
  // Ownership moves only after the type check; until then a throw lets Key free it.
  return Ed25519PrivateKey(key.release());
}

Ed25519PrivateKey::~Ed25519PrivateKey() {
  EVP_PKEY_free(_key);
}

// The source is left with null, which EVP_PKEY_free ignores, so its destructor does not free the
// key twice.
Ed25519PrivateKey::Ed25519PrivateKey(Ed25519PrivateKey&& other) noexcept
    : _key(std::exchange(other._key, nullptr)) {}

Ed25519PrivateKey& Ed25519PrivateKey::operator=(Ed25519PrivateKey&& other) noexcept {
  // Without this test, a self-move would free the key and then store the dangling pointer again.
  if (this != &other) {
    EVP_PKEY_free(_key);
    _key = std::exchange(other._key, nullptr);
  }
  return *this;
}

std::string Ed25519PrivateKey::ToPem() const {
  const Bio bio(BIO_new(BIO_s_secmem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), _key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw CryptoError("cannot write the key");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  if (size <= 0 || !data) throw CryptoError("cannot write the key");
  // The data belongs to the BIO, so it is copied before the BIO is freed on return.
  return std::string(data, static_cast<std::size_t>(size));
}

Ed25519::PublicKey Ed25519PrivateKey::PublicKey() const {
  Ed25519::PublicKey key{};
  // Goes in as the room available, 32, and comes back as the bytes written.
  std::size_t size = key.size();
  if (EVP_PKEY_get_raw_public_key(_key, key.data(), &size) != 1 || size != key.size())
    throw CryptoError("cannot read the public key");
  return key;
}

Ed25519::Signature Ed25519PrivateKey::Sign(std::span<const std::uint8_t> message) const {
  const Context ctx(EVP_MD_CTX_new());
  Ed25519::Signature signature{};
  std::size_t size = signature.size();
  // Ed25519 signs in one call, since it needs the whole message at once.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, _key) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1 ||
      size != signature.size())
    throw CryptoError("cannot sign");
  return signature;
}

}  // namespace OrvelHot
