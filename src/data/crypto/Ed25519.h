#pragma once
// Ed25519 signatures (RFC 8032, the pure form: the message itself is signed) through OpenSSL's
// EVP interface: the check the launcher makes on a release statement, and the private key the
// content tool signs with. A public key is its 32 raw bytes, a signature its 64 raw bytes; a
// private key file is PEM ("PRIVATE KEY", PKCS#8), as OpenSSL writes it.
//
// Verify is a pure function, safe on any thread. An Ed25519PrivateKey owns its key; one thread at
// a time. Its key bytes are never part of an error text.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace OrvelHot {

class Ed25519 {
 public:
  static constexpr std::size_t PUBLIC_KEY_SIZE = 32;
  static constexpr std::size_t SIGNATURE_SIZE = 64;
  using PublicKey = std::array<std::uint8_t, PUBLIC_KEY_SIZE>;
  using Signature = std::array<std::uint8_t, SIGNATURE_SIZE>;

  // True only when `signature` is a valid signature of `message` under `key`; every failure
  // (a key that is no curve point, a malformed signature) is false.
  static bool Verify(const PublicKey& key, std::span<const std::uint8_t> message, const Signature& signature);
};

class Ed25519PrivateKey {
 public:
  // A new key from the system's random source. Throws CryptoError (AesCbc.h) on failure.
  static Ed25519PrivateKey Generate();
  // The key of a PEM text; throws CryptoError when the text holds no Ed25519 private key.
  static Ed25519PrivateKey FromPem(std::string_view pem);

  ~Ed25519PrivateKey();
  Ed25519PrivateKey(Ed25519PrivateKey&&) noexcept;
  Ed25519PrivateKey& operator=(Ed25519PrivateKey&&) noexcept;

  // The PEM text of the key (unencrypted PKCS#8): keep it like a password.
  std::string ToPem() const;
  Ed25519::PublicKey PublicKey() const;
  Ed25519::Signature Sign(std::span<const std::uint8_t> message) const;

 private:
  explicit Ed25519PrivateKey(evp_pkey_st* key) : _key(key) {}
  evp_pkey_st* _key = nullptr;
};

}  // namespace OrvelHot
