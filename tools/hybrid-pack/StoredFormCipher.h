#pragma once
// The stored form of hybrid data files: AES-256-CBC with PKCS#7 padding under the build's data key
// and vector, the ciphertext alone. The key and vector are configuration: they come from the build
// configuration file ("dataKey" and "dataIV", standard Base64 of 32 and 16 bytes) and are never
// printed; errors name the configuration key and the file only.
//
// Encryption is deterministic (fixed key and vector), which the launcher relies on: re-encrypting
// patched plain data must reproduce the served stored data byte for byte. Holds its own copy of
// the key; const methods may run on several threads at once.
#include <filesystem>
#include <span>
#include <string_view>

#include "PackFiles.h"
#include "data/crypto/AesCbc.h"

namespace hybrid_pack {

class StoredFormCipher {
 public:
  // Reads the build configuration file (a JSON object). Throws PackError when it cannot be read
  // or parsed, or when a value is missing, not a text, or not Base64 of the right size.
  static StoredFormCipher FromBuildConfig(const fs::path& configPath);
  // From the two Base64 texts; `source` names where they came from in error messages.
  static StoredFormCipher FromBase64(std::string_view keyBase64, std::string_view ivBase64,
                                     const std::string& source);

  Bytes Encrypt(std::span<const std::uint8_t> plain) const;
  // Throws PackError, with `what` naming the input, when it is not a stored form under this key.
  Bytes Decrypt(std::span<const std::uint8_t> stored, const std::string& what) const;

 private:
  explicit StoredFormCipher(OrvelHot::AesCbc aes) : _aes(std::move(aes)) {}
  OrvelHot::AesCbc _aes;
};

}  // namespace hybrid_pack
