#pragma once
// Who is starting the game, before the script layer runs: the auth key and user id that the
// script layer wrote in earlier runs (files in the persistent data folder and stored settings),
// and the device id, which this class makes and saves when there is none. Also the AES string
// encryption that protects the "tunnel" file, offered to the script layer.
//
// The identity key is a build setting (BuildConfiguration secret "identityKey"), read when a
// cipher operation needs it; it is never logged. All state is static and lives for the process.
// Main thread only: the operations share their state and are not safe to call concurrently.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/HostClasses.h"
#include "bridge/identity/DeviceIdentity.h"
#include "player/ProjectError.h"

namespace OrvelHybrid {

// A required argument was missing (null or empty); ParamName() names it.
class ArgumentMissingError : public player::ErrorOf<std::invalid_argument> {
 public:
  explicit ArgumentMissingError(std::string paramName)
      : ErrorOf(player::ErrorKind::Argument, "argument missing: " + paramName),
        _paramName(std::move(paramName)) {}
  const std::string& ParamName() const { return _paramName; }

 private:
  std::string _paramName;
};

class HybridDuplicate {
 public:
  static constexpr std::size_t IvLength = 16;
  static constexpr std::size_t keySize = 32;
  // Build-configuration key of `keyString`, the identity key text.
  static constexpr const char* KEY_STRING_SETTING = "identityKey";
  static constexpr const char* AuthKey = "AuthKey";
  static constexpr const char* encodeUserFile = "tunnel";
  static constexpr const char* UseEncodeUserFile = "UsingTunnel";
  static constexpr const char* userFile = "uvid.bin";
  static constexpr const char* deviceFile = OrvelHot::DeviceIdentity::deviceFile;
  static constexpr const char* DeviceId = OrvelHot::DeviceIdentity::DeviceId;
  // The host class and static method that know the device's own id.
  static constexpr const char* DEVICE_ID_JAVA_CLASS = OrvelHot::HostClasses::UvuduzOdori;
  static constexpr const char* DEVICE_ID_JAVA_METHOD = OrvelHot::HostMethods::GetDeviceID;

  // The auth key: the stored setting "AuthKey", else the decrypted "tunnel" file, else (unless
  // "UsingTunnel" is "1") the plain "uvid.bin"; "" when none has one. A damaged "tunnel" throws
  // (OrvelHot::CryptoError), as does a missing identity key (player::ConfigurationError).
  static std::string GetAuthKey();
  // Field 1 of `key` split at ";" (empty fields dropped), or "".
  static std::string ExtractAuthKey(std::string_view key);
  // UserId() as decimal text; when that is "0", field 2 of "uvid.bin" if the file exists (which
  // may be ""), else "0".
  static std::string GetUserId();
  // The same rule for a user id kept elsewhere (the launcher's start component keeps its own).
  static std::string GetUserIdFor(std::int64_t userId);
  // Field 2 of `key` split at ";" (empty fields dropped), or "".
  static std::string ExtractUID(std::string_view key);

  // The device id by the rule of OrvelHot::DeviceIdentity, with this class's cache and host
  // class: cached, else "dvid.bin", else the stored setting "DeviceId", else the host's answer
  // or, when that is empty, a fresh random UUID; a new id is saved. A host error
  // (player::HostError) reaches the caller and leaves the cache as it was.
  static std::string GetDeviceId();
  // When the device id is known: writes it to "dvid.bin", stores it under "DeviceId" and saves
  // the stored settings. A failed file write is swallowed; the setting is still written.
  static void SaveDeviceId();

  // The whole file as text; "" when it cannot be read (the reason goes to Logger's warnings).
  static std::string LoadFromFile(const std::string& filePath);
  // Writes `content` as the whole file, replacing it in one step (FileSystem::WriteAtomically);
  // failures are swallowed after a warning to Logger.
  static void SaveToFile(const std::string& filePath, const std::string& content);

  static std::int64_t UserId();
  static void SetUserId(std::int64_t userId);

  // A fresh random 16-byte vector followed by the AES-CBC cipher text of `buffer`.
  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> buffer);
  // The inverse of Encrypt; throws OrvelHot::CryptoError on a bad length or padding.
  static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> buffer);
  // Base64 text of Encrypt(UTF-8 bytes).
  static std::string EncryptString(std::string_view unencrypted);
  // UTF-8 text of Decrypt(encrypted).
  static std::string DecryptString(std::span<const std::uint8_t> encrypted);
  // DecryptString of the Base64-decoded text; a text that is not Base64 throws
  // OrvelHot::CryptoError.
  static std::string DecryptString(std::string_view encrypted);
  // The key bytes: the UTF-8 bytes of the identity key text, at most keySize of them.
  static std::vector<std::uint8_t> ShowKey();
  // A fresh random 16-byte vector.
  static std::vector<std::uint8_t> GenerateIV();
  // AES-CBC cipher text (without the vector) of the UTF-8 `plainText`; ArgumentMissingError
  // naming "plainText", "Key" or "IV" when that one is empty.
  static std::vector<std::uint8_t> EncryptStringToBytes_Aes(std::string_view plainText,
                                                            std::span<const std::uint8_t> Key,
                                                            std::span<const std::uint8_t> IV);
  // Base64 text of EncryptStringToBytes_Aes(unencrypted, UTF-8 bytes of password, GenerateIV());
  // the vector does not travel with it. The password's length must be a valid AES key length.
  static std::string EncryptByUserPassword(std::string_view unencrypted, std::string_view password);

  // Ad-network attribution and the iOS version test have no meaning on this platform.
  static void UpdateConversionValue(int value);
  static void RegisterAppForAdNetworkAttribution();
  static bool IOSOver14() { return false; }

  // Forgets the cached device id and sets UserId back to 0 (tests).
  static void ResetState();

 private:
  struct State {
    std::string deviceId;
    std::int64_t userId = 0;
  };
  static State& GetState();
  static std::string PersistentFile(const char* name);
};

}  // namespace OrvelHybrid
