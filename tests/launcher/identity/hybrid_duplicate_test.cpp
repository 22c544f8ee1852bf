// The identity files: auth key and user id from the stored setting and the two files, the device
// id's sources and its saving, and the string encryption of the "tunnel" file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/crypto/AesCbc.h"
#include "data/crypto/Base64.h"
#include "data/util/Logger.h"
#include "data/util/TestFiles.h"
#include "launcher/identity/HybridDuplicate.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "player/host/HostBridge.h"

using namespace OrvelHybrid;
using player::HostBridge;
using player::HostValue;
using player::StoredSettings;
using testfiles::Bytes;
using testfiles::Read;
using testfiles::Write;

namespace {

using ByteVector = std::vector<std::uint8_t>;

// A test build's identity key; real builds take theirs from their configuration.
const std::string kTestKey = "Test-Key-16chars";

// Gives each test its own folder, settings file, build key and fake host method. The classes under
// test keep static state, so SetUp and TearDown both reset it; otherwise a user id or device id
// from one test could decide the result of the next.
struct IdentityTest : ::testing::Test {
  testfiles::TempDir dir;
  std::string persistent = dir.File("persistent");
  std::string settingsFile = dir.File("settings.json");
  // What the host answers for the device id; none: the call throws.
  std::optional<std::string> hostDeviceId = std::string();
  // Lets a test prove that an id came from a saved copy and that the host was not asked again.
  int hostCalls = 0;

  void SetUp() override {
    player::EngineLog::SetEcho(false);
    std::filesystem::create_directories(persistent);
    // The third path is the persistent folder, the same one File() builds on, so a test's files
    // lie where HybridDuplicate looks for them.
    player::Application::Configure({dir.File("app"), dir.File("package"), persistent});
    StoredSettings::Open(settingsFile);
    player::BuildConfiguration::LoadFromText(R"({"identityKey": ")" + kTestKey + R"("})");
    HybridDuplicate::ResetState();
    // The reset has to come before RegisterMethod, because it drops registered methods and would
    // take the fake one with it.
    HostBridge::Reset();
    HostBridge::RegisterMethod(HybridDuplicate::DEVICE_ID_JAVA_CLASS, HybridDuplicate::DEVICE_ID_JAVA_METHOD,
                               [this](std::span<const HostValue>) -> HostValue {
                                 // Counted before the throw, so a failing call counts as well.
                                 ++hostCalls;
                                 if (!hostDeviceId) throw std::runtime_error("java.lang.SecurityException");
                                 return *hostDeviceId;
                               });
  }
  void TearDown() override {
    // The registered lambda holds this fixture's address, so it is dropped before the fixture is
    // destroyed.
    HostBridge::Reset();
    HybridDuplicate::ResetState();
    StoredSettings::Close();
    player::BuildConfiguration::Reset();
    player::EngineLog::SetEcho(true);
  }

  std::string File(const char* name) const { return (std::filesystem::path(persistent) / name).string(); }
  bool Exists(const char* name) const { return std::filesystem::exists(File(name)); }
};

// ---- auth key and user id ----

TEST_F(IdentityTest, TheAuthKeyComesFromTheFirstSourceThatHasOne) {
  // An empty optional means the source does not exist at all. That differs from a source that
  // exists without a usable field, such as the stored setting ";;".
  struct Case {
    const char* name;
    std::optional<std::string> storedAuthKey;
    std::optional<std::string> usingTunnel;
    std::optional<std::string> tunnelPlain;  // encrypted into "tunnel" when set
    std::optional<std::string> uvid;
    std::string expected;
  };
  // The rows fix the order: stored setting, then "tunnel", then "uvid.bin". The flag "1" closes
  // the last step: with no tunnel file, "ak-plain;42" is ignored and the result is "". A stored
  // ";;" has no field, so the search goes on to the plain file.
  const Case cases[] = {
      {"nothing anywhere", {}, {}, {}, {}, ""},
      {"plain file only", {}, {}, {}, "ak-plain;42", "ak-plain"},
      {"leading separator in the plain file", {}, {}, {}, ";;ak-plain;42", "ak-plain"},
      {"stored setting before the plain file", "ak-stored;more", {}, {}, "ak-plain;42", "ak-stored"},
      {"stored setting without a field", ";;", {}, {}, "ak-plain;42", "ak-plain"},
      {"tunnel before the plain file", {}, {}, "ak-tunnel", "ak-plain;42", "ak-tunnel"},
      {"tunnel with the flag", {}, "1", "ak-tunnel", {}, "ak-tunnel"},
      {"flag without tunnel skips the plain file", {}, "1", {}, "ak-plain;42", ""},
      {"flag other than 1", {}, "0", {}, "ak-plain;42", "ak-plain"},
      {"stored setting read before the flag", "ak-stored", "1", "ak-tunnel", "ak-plain", "ak-stored"},
      {"tunnel text keeps its separators", {}, {}, "ak;with;parts", {}, "ak;with;parts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so the sources of the previous row are cleared first. ResetState
    // is not called between rows, so the expected values also need GetAuthKey to read its sources
    // anew each time.
    StoredSettings::DeleteAll();
    std::filesystem::remove(File("tunnel"));
    std::filesystem::remove(File("uvid.bin"));
    if (c.storedAuthKey) StoredSettings::SetString("AuthKey", *c.storedAuthKey);
    if (c.usingTunnel) StoredSettings::SetString("UsingTunnel", *c.usingTunnel);
    // Base64 has no ';', so the first one ends the cipher text and the rest of the file is
    // ignored. The cut comes before decryption, which is why "ak;with;parts" comes back whole.
    if (c.tunnelPlain)
      Write(File("tunnel"), HybridDuplicate::EncryptString(*c.tunnelPlain) + ";written-by;script");
    if (c.uvid) Write(File("uvid.bin"), *c.uvid);
    EXPECT_EQ(HybridDuplicate::GetAuthKey(), c.expected);
  }
}

TEST_F(IdentityTest, ADamagedTunnelThrowsInsteadOfFallingBack) {
  // The 9 bytes of "ak-tunnel" are padded to one block of 16. With the 16-byte vector in front,
  // goodBytes has 32 bytes, truncated has 31 and ivOnly has 16.
  const std::string good = HybridDuplicate::EncryptString("ak-tunnel");
  const ByteVector goodBytes = *OrvelHot::Base64::Decode(good);
  const ByteVector truncated(goodBytes.begin(), goodBytes.end() - 1);
  const ByteVector ivOnly(goodBytes.begin(), goodBytes.begin() + 16);
  const std::string damaged[] = {
      "",                                   // empty file
      "not base64 at all!",                 // not Base64
      OrvelHot::Base64::Encode(truncated),  // cipher text not a multiple of the block size
      OrvelHot::Base64::Encode(ivOnly),     // vector without cipher text
      "AAAA",                               // shorter than the vector
  };
  // A usable plain file is present, so a silent fallback would return "ak-plain" and fail the
  // test.
  Write(File("uvid.bin"), "ak-plain;42");
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content);
    Write(File("tunnel"), content);
    EXPECT_THROW(HybridDuplicate::GetAuthKey(), OrvelHot::CryptoError);
  }
}

TEST_F(IdentityTest, TheTunnelNeedsTheIdentityKeyOfTheBuild) {
  // Encrypted while the key is still configured. The next line loads a configuration without
  // identityKey, so the failure comes from the missing key and not from the file, and it has a
  // different error type than a damaged file.
  Write(File("tunnel"), HybridDuplicate::EncryptString("ak-tunnel"));
  player::BuildConfiguration::LoadFromText("{}");
  EXPECT_THROW(HybridDuplicate::GetAuthKey(), player::ConfigurationError);
}

// The file is read again on each fallback: the answers change from "0" to "42" and later to "" as
// the file changes, with no reset in between.
TEST_F(IdentityTest, TheUserIdIsTheSetValueElseTheSecondFieldOfThePlainFile) {
  EXPECT_EQ(HybridDuplicate::GetUserId(), "0");  // no file
  Write(File("uvid.bin"), "ak-plain;42");
  EXPECT_EQ(HybridDuplicate::GetAuthKey(), "ak-plain");
  EXPECT_EQ(HybridDuplicate::GetUserId(), "42");
  HybridDuplicate::SetUserId(7);
  EXPECT_EQ(HybridDuplicate::GetUserId(), "7");
  // Zero is the one value that stands for "not set"; a negative id is returned as it is.
  HybridDuplicate::SetUserId(-3);
  EXPECT_EQ(HybridDuplicate::GetUserId(), "-3");
  // Clears the set value, so the following checks look at the file again.
  HybridDuplicate::SetUserId(0);
  Write(File("uvid.bin"), "ak-plain");
  EXPECT_EQ(HybridDuplicate::GetUserId(), "");  // a single field: "", not "0"
  // The empty field is dropped, so the number counts as the second field. It does not fit in 32
  // bits and still comes back whole.
  Write(File("uvid.bin"), "ak;;9000000000;extra");
  EXPECT_EQ(HybridDuplicate::GetUserId(), "9000000000");
  // The same rule on a user id kept by another component.
  EXPECT_EQ(HybridDuplicate::GetUserIdFor(12), "12");
  EXPECT_EQ(HybridDuplicate::GetUserIdFor(0), "9000000000");
}

// Needs no fixture, since both functions work on the text they are given.
TEST(ExtractFieldsTest, SplittingDropsEmptyFields) {
  struct Case {
    const char* key;
    const char* authKey;
    const char* uid;
  };
  // Empty fields are dropped before counting: "ak;;42" gives the fields "ak" and "42", so the user
  // id is "42", while ";;;ak" has one field and no user id. Spaces are kept, as the last row
  // shows.
  const Case cases[] = {
      {"", "", ""},
      {";", "", ""},
      {"ak", "ak", ""},
      {"ak;42", "ak", "42"},
      {";ak;42", "ak", "42"},
      {"ak;;42", "ak", "42"},
      {"ak;42;x;y", "ak", "42"},
      {"ak;42;", "ak", "42"},
      {";;;ak", "ak", ""},
      {"a b; 4 ", "a b", " 4 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HybridDuplicate::ExtractAuthKey(c.key), c.authKey) << c.key;
    EXPECT_EQ(HybridDuplicate::ExtractUID(c.key), c.uid) << c.key;
  }
}

// ---- device id ----

TEST_F(IdentityTest, AnEmptyHostAnswerMakesAUuidThatIsSavedAndKept) {
  // An empty answer means that the host has no id, which is not an error; a throwing host is
  // covered further down.
  hostDeviceId = "";
  const std::string id = HybridDuplicate::GetDeviceId();
  // The pattern is that of a random (version 4) UUID in lower case: the third group starts with 4
  // and the fourth with 8, 9, a or b.
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(Read(File("dvid.bin")), id);
  EXPECT_EQ(StoredSettings::GetString("DeviceId"), id);
  // The stored settings were saved to their file, not only set in memory.
  StoredSettings::Open(settingsFile);
  EXPECT_EQ(StoredSettings::GetString("DeviceId"), id);

  // A different answer from now on would show if the host were asked again.
  hostDeviceId = "host-would-say-this";
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), id);
  HybridDuplicate::ResetState();  // a later start of the app
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), id);
  // The one call is the very first GetDeviceId; the later two were answered without the host.
  EXPECT_EQ(hostCalls, 1);
}

TEST_F(IdentityTest, EveryFreshDeviceIdIsNew) {
  hostDeviceId = "";
  const std::string first = HybridDuplicate::GetDeviceId();
  // The state in memory, the setting and the file all have to go, because any copy left over would
  // bring back the first id.
  HybridDuplicate::ResetState();
  StoredSettings::DeleteAll();
  std::filesystem::remove(File("dvid.bin"));
  EXPECT_NE(HybridDuplicate::GetDeviceId(), first);
}

TEST_F(IdentityTest, TheHostsDeviceIdIsUsedAndSavedWhenItHasOne) {
  hostDeviceId = "android-id-1234";
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), "android-id-1234");
  EXPECT_EQ(Read(File("dvid.bin")), "android-id-1234");
  EXPECT_EQ(StoredSettings::GetString("DeviceId"), "android-id-1234");
}

TEST_F(IdentityTest, TheDeviceIdFileComesFirstThenTheStoredSetting) {
  // The three sources hold different texts, so the result tells which one was used.
  hostDeviceId = "from-host";
  Write(File("dvid.bin"), "from-file");
  StoredSettings::SetString("DeviceId", "from-setting");
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), "from-file");

  HybridDuplicate::ResetState();
  Write(File("dvid.bin"), "");  // an empty file counts as none
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), "from-setting");
  EXPECT_EQ(Read(File("dvid.bin")), "");  // found in the settings: nothing is written
  // The host is the last source, so it is not asked while the file or the setting has an id.
  EXPECT_EQ(hostCalls, 0);
}

// The runtime_error thrown inside the host method reaches the caller as player::HostError.
TEST_F(IdentityTest, AHostErrorReachesTheCallerAndSavesNothing) {
  hostDeviceId.reset();
  EXPECT_THROW(HybridDuplicate::GetDeviceId(), player::HostError);
  // The handles opened for the call are released even though it threw.
  EXPECT_EQ(HostBridge::OpenHandles(), 0);
  EXPECT_FALSE(Exists("dvid.bin"));
  EXPECT_FALSE(StoredSettings::HasKey("DeviceId"));
  // The failure is not remembered: the next call asks the host again, without ResetState.
  hostDeviceId = "later-id";
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), "later-id");
}

TEST_F(IdentityTest, AMissingHostClassIsAHostError) {
  // Removes the method that SetUp registered, so the call finds nothing to run.
  HostBridge::Reset();
  EXPECT_THROW(HybridDuplicate::GetDeviceId(), player::HostError);
}

TEST_F(IdentityTest, AFailedDeviceFileWriteStillStoresTheSetting) {
  // Points the persistent folder at a path that does not exist, so writing "dvid.bin" fails. The
  // id is still returned and stored, and the folder is not created on the way.
  player::Application::Configure({dir.File("app"), dir.File("package"), dir.File("no-such-folder")});
  hostDeviceId = "android-id-1234";
  EXPECT_EQ(HybridDuplicate::GetDeviceId(), "android-id-1234");
  EXPECT_EQ(StoredSettings::GetString("DeviceId"), "android-id-1234");
  EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
}

// ---- files ----

TEST_F(IdentityTest, FilesAreReadAndWrittenWhole) {
  const std::string path = File("note.txt");
  // The first content is longer on purpose: if the second save did not cut the file, the old tail
  // would remain.
  HybridDuplicate::SaveToFile(path, "a much longer first content");
  HybridDuplicate::SaveToFile(path, "é;1");
  EXPECT_EQ(Read(path), "é;1");  // replaced, UTF-8, no byte order mark
  EXPECT_EQ(HybridDuplicate::LoadFromFile(path), "é;1");
  EXPECT_EQ(HybridDuplicate::LoadFromFile(File("missing")), "");
  EXPECT_EQ(HybridDuplicate::LoadFromFile(persistent), "");  // a folder cannot be read as a file
  // A failed save is not reported to the caller by an exception.
  EXPECT_NO_THROW(HybridDuplicate::SaveToFile(dir.File("no-such-folder/x"), "content"));
}

// ---- encryption ----

TEST_F(IdentityTest, EncryptAndDecryptRoundTripAnyBlock) {
  // The sizes lie around the block size of 16, where padding changes: none, one byte, one below,
  // exactly one block, one above, and many blocks.
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
    SCOPED_TRACE(size);
    ByteVector plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const ByteVector first = HybridDuplicate::Encrypt(plain);
    const ByteVector second = HybridDuplicate::Encrypt(plain);
    // The vector takes 16 bytes and the padding adds 1 to 16 bytes. For 15 bytes that makes 16 + 1
    // * 16 = 32, and for 16 bytes 16 + 2 * 16 = 48, because a full block gets another block of
    // padding.
    EXPECT_EQ(first.size(), 16 + (size / 16 + 1) * 16);
    EXPECT_NE(first, second);  // a fresh vector each time
    EXPECT_EQ(HybridDuplicate::Decrypt(first), plain);
    EXPECT_EQ(HybridDuplicate::Decrypt(second), plain);
  }
}

TEST_F(IdentityTest, StringEncryptionRoundTripsUtf8Text) {
  for (const std::string text : {"", "ak-1234;x", "ключ ✓"}) {
    const std::string encrypted = HybridDuplicate::EncryptString(text);
    EXPECT_EQ(HybridDuplicate::DecryptString(encrypted), text);
    // The overload for bytes takes the vector and cipher text without the Base64 step.
    EXPECT_EQ(HybridDuplicate::DecryptString(*OrvelHot::Base64::Decode(encrypted)), text);
  }
}

TEST_F(IdentityTest, DecryptRejectsBadLengths) {
  // A valid input is the 16-byte vector plus at least one whole block. 0 and 15 are too short for
  // the vector, 16 has no cipher text, and 31 and 33 leave a broken block.
  for (std::size_t size : {0u, 15u, 16u, 31u, 33u}) {
    EXPECT_THROW(HybridDuplicate::Decrypt(ByteVector(size, 0x41)), OrvelHot::CryptoError) << size;
  }
}

TEST_F(IdentityTest, TheKeyIsTheConfiguredTextAndEncryptUsesIt) {
  // The characters of the text are the key bytes themselves; its 16 characters make an AES-128
  // key.
  EXPECT_EQ(HybridDuplicate::ShowKey(), Bytes(kTestKey));
  // An independent encryption under the same key bytes decrypts with Decrypt.
  const ByteVector iv(16, 0x5A);
  // Decrypt expects the vector in the first 16 bytes. EncryptStringToBytes_Aes returns cipher text
  // without it, so the test puts the two together.
  ByteVector block = iv;
  const ByteVector cipher =
      HybridDuplicate::EncryptStringToBytes_Aes("ak-direct", HybridDuplicate::ShowKey(), iv);
  block.insert(block.end(), cipher.begin(), cipher.end());
  EXPECT_EQ(HybridDuplicate::DecryptString(block), "ak-direct");

  // At most 32 bytes of a longer text form the key.
  const std::string longKey(40, 'k');
  // Of the 40 characters the first 32 are used, which makes an AES-256 key.
  player::BuildConfiguration::LoadFromText(R"({"identityKey": ")" + longKey + R"("})");
  EXPECT_EQ(HybridDuplicate::ShowKey(), ByteVector(32, 'k'));
  EXPECT_EQ(HybridDuplicate::DecryptString(HybridDuplicate::EncryptString("x")), "x");
  // A key text that makes no AES key fails instead of encrypting under something else.
  player::BuildConfiguration::LoadFromText(R"({"identityKey": "short"})");
  // AES takes keys of 16, 24 or 32 bytes, and "short" has 5.
  EXPECT_THROW(HybridDuplicate::EncryptString("x"), OrvelHot::CryptoError);
}

TEST_F(IdentityTest, EncryptStringToBytesMatchesTheStandardTestVector) {
  // AES-128-CBC test vector of the block cipher modes' standard (first block).
  const ByteVector key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  ByteVector iv(16);
  for (std::size_t i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
  const ByteVector plain = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                            0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
  const ByteVector expected = {0x76, 0x49, 0xab, 0xac, 0x81, 0x19, 0xb2, 0x46,
                               0xce, 0xe9, 0x8e, 0x9b, 0x12, 0xe9, 0x19, 0x7d};
  // The view gets an explicit size because these are raw bytes without a closing zero.
  const ByteVector cipher = HybridDuplicate::EncryptStringToBytes_Aes(
      std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()), key, iv);
  // An assertion, because the next line reads 16 bytes from the result.
  ASSERT_EQ(cipher.size(), 32u);  // the block and a full padding block
  EXPECT_EQ(ByteVector(cipher.begin(), cipher.begin() + 16), expected);
}

TEST_F(IdentityTest, EncryptStringToBytesNamesTheMissingArgument) {
  const ByteVector key = Bytes(kTestKey);
  const ByteVector iv(16, 1);
  struct Case {
    std::string_view plainText;
    ByteVector key;
    ByteVector iv;
    const char* param;
  };
  // The last row lacks all three arguments and expects "plainText", so the text is checked before
  // the key and vector.
  const Case cases[] = {{"", key, iv, "plainText"},
                        {"text", {}, iv, "Key"},
                        {"text", key, {}, "IV"},
                        {"", {}, {}, "plainText"}};
  for (const Case& c : cases) {
    try {
      HybridDuplicate::EncryptStringToBytes_Aes(c.plainText, c.key, c.iv);
      // Without this line, a call that throws nothing would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.param;
    } catch (const ArgumentMissingError& e) {
      EXPECT_EQ(e.ParamName(), c.param);
    }
  }
}

TEST_F(IdentityTest, EncryptByUserPasswordGivesTheCipherTextAlone) {
  const std::string password = "pass-word-16-chr";
  // The 10 bytes of "short text" fill one block with their padding. The two results differ
  // although text and password are the same, so something fresh goes into each call.
  const std::string first = HybridDuplicate::EncryptByUserPassword("short text", password);
  const std::string second = HybridDuplicate::EncryptByUserPassword("short text", password);
  ASSERT_TRUE(OrvelHot::Base64::Decode(first));
  EXPECT_EQ(OrvelHot::Base64::Decode(first)->size(), 16u);  // one block, no vector in front
  EXPECT_NE(first, second);
  // Seven characters make no AES key, so the call throws instead of stretching the password.
  EXPECT_THROW(HybridDuplicate::EncryptByUserPassword("short text", "seven!!"), OrvelHot::CryptoError);
}

TEST_F(IdentityTest, TheKeyNeverReachesTheLog) {
  Logger::SetDebug(true);
  player::LogCapture log;
  // The following calls each provoke a different failure: a damaged tunnel, a missing file, a
  // folder that does not exist and a build without a key.
  Write(File("tunnel"), "damaged");
  EXPECT_THROW(HybridDuplicate::GetAuthKey(), OrvelHot::CryptoError);
  HybridDuplicate::LoadFromFile(File("missing"));
  HybridDuplicate::SaveToFile(dir.File("no-such-folder/x"), "content");
  player::BuildConfiguration::LoadFromText("{}");
  try {
    HybridDuplicate::EncryptString("x");
  } catch (const std::exception& e) {
    // An error's message may end up in a log later, so it is checked as well.
    EXPECT_EQ(std::string(e.what()).find(kTestKey), std::string::npos);
  }
  Logger::SetDebug(false);
  // Shows that the capture works; with an empty log the check for the key would pass without
  // meaning.
  EXPECT_TRUE(log.Contains("no-such-folder"));  // the failures were logged
  EXPECT_FALSE(log.Contains(kTestKey));
}

}  // namespace
