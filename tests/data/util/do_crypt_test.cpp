/*
 * Checks encryption and decryption through one static call whose first argument picks the
 * direction. The fixtures supply byte patterns and NIST examples. Success comes back as an
 * optional holding the bytes, failure as an empty one, and decrypting with the same key and vector
 * must restore the input.
 */
#include "data/util/UtilHybridDataCryptor.h"

#include <gtest/gtest.h>

#include "data/crypto/CryptoFixtures.h"

namespace {

using Cryptor = OrvelBuild::Util::HybridDataCryptor;
using namespace cryptofixtures;

TEST(DoCryptTest, EncryptLengthsAndRoundTrip) {
  const auto key = Pattern(32, 11);
  const auto iv = Pattern(16, 12);
  struct Case {
    std::size_t plain, cipher;
  };
  // Padding is added even when the input already fills its blocks, so 16 bytes become 32 and 0
  // become 16. 1000 bytes need 63 blocks of 16, which is 1008.
  for (Case c : {Case{15, 16}, Case{16, 32}, Case{0, 16}, Case{1000, 1008}}) {
    auto plain = Pattern(c.plain, 13);
    auto cipher = Cryptor::DoCrypt(true, plain, key, iv);
    ASSERT_TRUE(cipher.has_value()) << c.plain;
    EXPECT_EQ(cipher->size(), c.cipher) << c.plain;
    EXPECT_EQ(Cryptor::DoCrypt(true, plain, key, iv), cipher) << "the vector is fixed, so the output is too";
    EXPECT_EQ(Cryptor::DoCrypt(false, *cipher, key, iv), plain) << c.plain;
  }
  // Made as an object, as the script layer does.
  Cryptor cryptor;
  EXPECT_EQ(cryptor.DoCrypt(true, kNistPlain, kNistKey, kNistIv)->at(0), kNistCipher[0]);
}

TEST(DoCryptTest, Takes128192And256BitKeys) {
  for (const NistCbcExample& example : kNistCbcExamples) {
    const auto cipher = Cryptor::DoCrypt(true, kNistPlain, example.key, kNistIv);
    ASSERT_TRUE(cipher.has_value()) << example.name;
    // Padding makes the output longer than the plain text, so just the first block is held against
    // the example.
    EXPECT_EQ(std::vector<std::uint8_t>(cipher->begin(), cipher->begin() + 16), example.cipher)
        << example.name;
    EXPECT_EQ(Cryptor::DoCrypt(false, *cipher, example.key, kNistIv), kNistPlain) << example.name;
  }
}

TEST(DoCryptTest, AnyFailureGivesNone) {
  const auto key = Pattern(32, 21);
  const auto iv = Pattern(16, 22);
  const auto cipher = *Cryptor::DoCrypt(true, Pattern(50, 23), key, iv);
  struct Case {
    const char* what;
    bool encrypt;
    std::vector<std::uint8_t> source, key, iv;
  };
  // The wrong key has a valid length, so it can be noticed only by the padding after decryption. A
  // few wrong keys pass such a check by chance, so changing these patterns may break the last
  // case.
  const Case cases[] = {
      {"7-byte key", true, Pattern(20, 1), Pattern(7, 1), iv},
      {"7-byte key, decrypting", false, cipher, Pattern(7, 1), iv},
      {"15-byte key", true, Pattern(20, 1), Pattern(15, 1), iv},
      {"17-byte key", true, Pattern(20, 1), Pattern(17, 1), iv},
      {"31-byte key", true, Pattern(20, 1), Pattern(31, 1), iv},
      {"33-byte key, decrypting", false, cipher, Pattern(33, 1), iv},
      {"empty key", true, Pattern(20, 1), {}, iv},
      {"15-byte vector", true, Pattern(20, 1), key, Pattern(15, 1)},
      {"100-byte ciphertext", false, Pattern(100, 1), key, iv},
      {"empty ciphertext", false, {}, key, iv},
      {"wrong key", false, cipher, Pattern(32, 99), iv},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cryptor::DoCrypt(c.encrypt, c.source, c.key, c.iv), std::nullopt) << c.what;
}

}  // namespace
