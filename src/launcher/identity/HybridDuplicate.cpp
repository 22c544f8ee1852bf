/*
 * Finds the player's auth key, user id and device id before the script layer runs, and encrypts
 * and decrypts text with the identity key. The auth key and user id lookups go from the quickest
 * source to the files and split the stored text at semicolons, with the auth key first and the
 * user id second. Device id and file work is passed on to DeviceIdentity, with one static State
 * holding the cached ids. Encrypt puts the vector in front of the cipher text and Decrypt takes it
 * from there, so the two must change together.
 */
#include "launcher/identity/HybridDuplicate.h"

#include <openssl/crypto.h>

#include <filesystem>

#include "bridge/identity/DeviceIdentity.h"
#include "data/crypto/AesCbc.h"
#include "data/crypto/Base64.h"
#include "launcher/identity/IdentityCipher.h"
#include "player/BuildConfiguration.h"
#include "player/FileSystem.h"
#include "player/StoredSettings.h"

namespace OrvelHybrid {

namespace {

// Field `index` (0-based) of `text` split at ';', empty fields dropped; "" when there is none.
std::string Field(std::string_view text, std::size_t index) {
  // For ";;abc;42" the two leading empty fields are not counted, so index 0 gives "abc", index 1
  // gives "42" and index 2 gives "".
  std::size_t seen = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) {
      if (seen == index) return std::string(text.substr(pos, end - pos));
      ++seen;
    }
    // Steps past the separator. After the last field, end is the text's size, so pos becomes size
    // + 1 and the loop stops; an empty text ends the same way after one pass.
    pos = end + 1;
  }
  return std::string();
}

std::vector<std::uint8_t> Utf8Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

bool FileExists(const std::string& path) {
  return player::FileSystem::Current().Exists(path);
}

// The key bytes, wiped when they go out of scope.
class KeyBytes {
 public:
  KeyBytes() {
    std::string text = player::BuildConfiguration::GetSecret(HybridDuplicate::KEY_STRING_SETTING);
    // Takes at most 32 bytes. The minimum keeps the end iterator inside a shorter text, whose
    // length is kept without padding and so selects the AES variant: 16 bytes mean AES-128.
    _bytes.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(text.size(), HybridDuplicate::keySize)));
    // The string's destructor frees its memory without clearing it, so the key text is overwritten
    // here once copied.
    OPENSSL_cleanse(text.data(), text.size());
  }
  ~KeyBytes() { OPENSSL_cleanse(_bytes.data(), _bytes.size()); }
  KeyBytes(const KeyBytes&) = delete;
  KeyBytes& operator=(const KeyBytes&) = delete;

  // The span borrows _bytes, so the KeyBytes object must live until the cipher call has finished;
  // the methods below hold it in a named local for that reason.
  std::span<const std::uint8_t> Bytes() const { return _bytes; }

 private:
  std::vector<std::uint8_t> _bytes;
};

}  // namespace

HybridDuplicate::State& HybridDuplicate::GetState() {
  // Built on first use and shared by the methods that read or change the cached ids.
  static State state;
  return state;
}

std::string HybridDuplicate::PersistentFile(const char* name) {
  return OrvelHot::DeviceIdentity::PersistentFile(name);
}

std::string HybridDuplicate::GetAuthKey() {
  // A setting of "abc;42" yields "abc". One that is empty or holds only semicolons counts as
  // absent, and the search goes on to the files.
  std::string key = ExtractAuthKey(player::StoredSettings::GetString(AuthKey, ""));
  if (!key.empty()) return key;
  const std::string tunnel = PersistentFile(encodeUserFile);
  // The split comes before the decryption and leaves valid Base64 whole, as its alphabet has no
  // semicolon. An existing file settles the matter: if it cannot be decrypted the error goes to
  // the caller, with no fall back to the plain file. The temporary string behind the view lives
  // until the full expression ends.
  if (FileExists(tunnel)) return DecryptString(std::string_view(ExtractAuthKey(LoadFromFile(tunnel))));
  // With "1" the plain file is ignored even if it exists; key is empty at this point.
  if (player::StoredSettings::GetString(UseEncodeUserFile, "") == "1") return key;
  const std::string plain = PersistentFile(userFile);
  if (FileExists(plain)) return ExtractAuthKey(LoadFromFile(plain));
  return key;
}

std::string HybridDuplicate::ExtractAuthKey(std::string_view key) {
  return Field(key, 0);
}

std::string HybridDuplicate::GetUserId() {
  return GetUserIdFor(GetState().userId);
}

std::string HybridDuplicate::GetUserIdFor(std::int64_t userId) {
  std::string text = std::to_string(userId);
  // Zero stands for an id not yet known. Other values, negative ones included, are returned
  // without touching the file.
  if (text != "0") return text;
  const std::string plain = PersistentFile(userFile);
  // The id from the file is not written back to the state, so UserId() stays 0 and the next call
  // reads the file again.
  if (FileExists(plain)) return ExtractUID(LoadFromFile(plain));
  return text;
}

std::string HybridDuplicate::ExtractUID(std::string_view key) {
  return Field(key, 1);
}

std::string HybridDuplicate::GetDeviceId() {
  return OrvelHot::DeviceIdentity::GetDeviceId(GetState().deviceId, {DEVICE_ID_JAVA_CLASS, false});
}

void HybridDuplicate::SaveDeviceId() {
  OrvelHot::DeviceIdentity::SaveDeviceId(GetState().deviceId);
}

std::string HybridDuplicate::LoadFromFile(const std::string& filePath) {
  return OrvelHot::DeviceIdentity::LoadFromFile(filePath);
}

void HybridDuplicate::SaveToFile(const std::string& filePath, const std::string& content) {
  OrvelHot::DeviceIdentity::SaveToFile(filePath, content);
}

std::int64_t HybridDuplicate::UserId() {
  return GetState().userId;
}

void HybridDuplicate::SetUserId(std::int64_t userId) {
  GetState().userId = userId;
}

std::vector<std::uint8_t> HybridDuplicate::Encrypt(std::span<const std::uint8_t> buffer) {
  KeyBytes key;
  std::vector<std::uint8_t> out = GenerateIV();
  // out must still hold just the 16-byte vector here, as the cipher refuses another length; the
  // cipher text is appended afterwards. Five plain bytes are padded to 16 and give 32 in all,
  // while 16 plain bytes gain a full padding block and give 48.
  std::vector<std::uint8_t> cipher = IdentityCipher::Encrypt(key.Bytes(), out, buffer);
  out.insert(out.end(), cipher.begin(), cipher.end());
  return out;
}

std::vector<std::uint8_t> HybridDuplicate::Decrypt(std::span<const std::uint8_t> buffer) {
  // Taking the first 16 bytes of a shorter span would be undefined behaviour. A buffer of exactly
  // 16 passes this test, but its empty cipher text is refused by IdentityCipher.
  if (buffer.size() < IvLength) throw OrvelHot::CryptoError("encrypted block shorter than its vector");
  KeyBytes key;
  return IdentityCipher::Decrypt(key.Bytes(), buffer.first(IvLength), buffer.subspan(IvLength));
}

std::string HybridDuplicate::EncryptString(std::string_view unencrypted) {
  return OrvelHot::Base64::Encode(Encrypt(Utf8Bytes(unencrypted)));
}

std::string HybridDuplicate::DecryptString(std::span<const std::uint8_t> encrypted) {
  std::vector<std::uint8_t> plain = Decrypt(encrypted);
  return std::string(plain.begin(), plain.end());
}

std::string HybridDuplicate::DecryptString(std::string_view encrypted) {
  std::optional<std::vector<std::uint8_t>> bytes = OrvelHot::Base64::Decode(encrypted);
  if (!bytes) throw OrvelHot::CryptoError("encrypted text is not Base64");
  return DecryptString(std::span<const std::uint8_t>(*bytes));
}

std::vector<std::uint8_t> HybridDuplicate::ShowKey() {
  KeyBytes key;
  // Copies the bytes out, since the span would dangle once key is destroyed.
  return {key.Bytes().begin(), key.Bytes().end()};
}

std::vector<std::uint8_t> HybridDuplicate::GenerateIV() {
  return IdentityCipher::RandomBytes(IvLength);
}

std::vector<std::uint8_t> HybridDuplicate::EncryptStringToBytes_Aes(std::string_view plainText,
                                                                    std::span<const std::uint8_t> Key,
                                                                    std::span<const std::uint8_t> IV) {
  // The checks run in this order, so when several arguments are empty the error names the first.
  // Wrong but non-zero lengths are left to the cipher, which throws CryptoError.
  if (plainText.empty()) throw ArgumentMissingError("plainText");
  if (Key.empty()) throw ArgumentMissingError("Key");
  if (IV.empty()) throw ArgumentMissingError("IV");
  return IdentityCipher::Encrypt(Key, IV, Utf8Bytes(plainText));
}

std::string HybridDuplicate::EncryptByUserPassword(std::string_view unencrypted, std::string_view password) {
  std::vector<std::uint8_t> key = Utf8Bytes(password);
  std::vector<std::uint8_t> cipher = EncryptStringToBytes_Aes(unencrypted, key, GenerateIV());
  OPENSSL_cleanse(key.data(), key.size());
  return OrvelHot::Base64::Encode(cipher);
}

void HybridDuplicate::UpdateConversionValue(int /*value*/) {}

void HybridDuplicate::RegisterAppForAdNetworkAttribution() {}

void HybridDuplicate::ResetState() {
  // With the cache empty, the next GetDeviceId goes back to the saved id; files and stored
  // settings are not touched.
  GetState().deviceId.clear();
  GetState().userId = 0;
}

}  // namespace OrvelHybrid
