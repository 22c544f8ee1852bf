/*
 * Builds an AES-CBC cipher from two Base64 secrets and applies it to hybrid data. The
 * configuration route parses the JSON, takes the two texts and hands them to the Base64 factory,
 * which checks the decoded sizes before a cipher object exists. The file bytes, the texts and the
 * decoded secrets are overwritten after use, and errors name the value and its source but not its
 * content.
 */
#include "StoredFormCipher.h"

#include <openssl/crypto.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "PackError.h"
#include "data/crypto/Base64.h"

namespace hybrid_pack {

namespace {

constexpr const char* kKeyName = "dataKey";
constexpr const char* kIvName = "dataIV";

// Wipes a decoded secret when it goes out of scope.
struct SecretBytes {
  Bytes bytes;
  ~SecretBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

SecretBytes DecodeSecret(const char* name, std::string_view text, std::size_t size,
                         const std::string& source) {
  SecretBytes secret;
  if (auto decoded = OrvelHot::Base64::Decode(text)) secret.bytes = std::move(*decoded);
  // A text that does not decode leaves the bytes empty, so this one test refuses both bad Base64
  // and a wrong length: 24 decoded bytes offered for a 32-byte key fail just as garbage does.
  if (secret.bytes.size() != size)
    throw PackError("configuration value \"" + std::string(name) + "\" in " + source +
                    " is not a Base64 text of " + std::to_string(size) + " bytes");
  return secret;
}

std::string SecretText(const nlohmann::json& config, const char* name, const std::string& source) {
  const auto it = config.find(name);
  if (it == config.end() || !it->is_string())
    throw PackError(source + " has no text value \"" + std::string(name) + "\"");
  return it->get<std::string>();
}

}  // namespace

StoredFormCipher StoredFormCipher::FromBuildConfig(const fs::path& configPath) {
  const std::string source = "build configuration " + configPath.string();
  Bytes bytes = ReadWholeFile(configPath);
  nlohmann::json config;
  try {
    config = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The parser's own text quotes the input near the fault, which may be a secret.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    throw PackError(source + " is not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!config.is_object()) throw PackError(source + " is not a JSON object");
  std::string key = SecretText(config, kKeyName, source);
  std::string iv = SecretText(config, kIvName, source);
  // Both ways out must wipe the texts, because a std::string frees its memory without clearing it.
  // The bare throw passes the original error on unchanged.
  try {
    auto cipher = FromBase64(key, iv, source);
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
    return cipher;
  } catch (...) {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
    throw;
  }
}

StoredFormCipher StoredFormCipher::FromBase64(std::string_view keyBase64, std::string_view ivBase64,
                                              const std::string& source) {
  const SecretBytes key = DecodeSecret(kKeyName, keyBase64, OrvelHot::AesCbc::KEY_SIZE, source);
  const SecretBytes iv = DecodeSecret(kIvName, ivBase64, OrvelHot::AesCbc::IV_SIZE, source);
  return StoredFormCipher(OrvelHot::AesCbc(key.bytes, iv.bytes));
}

Bytes StoredFormCipher::Encrypt(std::span<const std::uint8_t> plain) const {
  return _aes.Encrypt(plain);
}

Bytes StoredFormCipher::Decrypt(std::span<const std::uint8_t> stored, const std::string& what) const {
  // The cipher's own error cannot tell the user which input failed, so it is replaced by one that
  // starts with the caller's name for it.
  try {
    return _aes.Decrypt(stored);
  } catch (const OrvelHot::CryptoError&) {
    throw PackError(what + " does not decrypt with the configured data key and vector");
  }
}

}  // namespace hybrid_pack
