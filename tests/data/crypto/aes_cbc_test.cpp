/*
 * Checks AES-CBC encryption and decryption against published vectors, over many input lengths, for
 * the three AES key sizes, and with bad input. Most tests build a cipher from the shared 256-bit
 * key and vector, encrypt, and then decrypt with the same object. The padding test also decrypts
 * through OpenSSL directly, so the padding bytes are judged without the class under test having
 * removed them.
 */
#include "data/crypto/AesCbc.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>

#include "data/crypto/CryptoFixtures.h"

namespace {

using OrvelHot::AesCbc;
using OrvelHot::CryptoError;
using namespace cryptofixtures;

// Decrypts without removing the padding, to look at the padding bytes themselves.
std::vector<std::uint8_t> RawDecrypt(const std::vector<std::uint8_t>& cipher) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, kNistKey.data(), kNistIv.data());
  // With padding on, OpenSSL holds back the last block until a final call. With it off, the update
  // call already puts out every whole block, so no final call follows.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<std::uint8_t> out(cipher.size());
  int len = 0;
  EVP_DecryptUpdate(ctx.get(), out.data(), &len, cipher.data(), static_cast<int>(cipher.size()));
  return out;
}

TEST(AesCbcTest, MatchesThePublishedVector) {
  AesCbc aes(kNistKey, kNistIv);
  auto cipher = aes.Encrypt(kNistPlain);
  ASSERT_EQ(cipher.size(), 32u);  // one full block of padding follows a whole block
  EXPECT_EQ(std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 16), kNistCipher);
  EXPECT_EQ(aes.Decrypt(cipher), kNistPlain);
}

TEST(AesCbcTest, LengthsAndPkcs7Padding) {
  AesCbc aes(kNistKey, kNistIv);
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u, 4096u}) {
    auto plain = Pattern(size, static_cast<std::uint32_t>(size));
    auto cipher = aes.Encrypt(plain);
    // PKCS#7 adds 1 to 16 bytes, each holding the pad length: size 17 gives 16 - 1 = 15 and 32
    // bytes in all, size 16 gives a whole extra block.
    std::size_t pad = 16 - size % 16;
    ASSERT_EQ(cipher.size(), size + pad) << size;
    auto raw = RawDecrypt(cipher);
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + static_cast<long>(size)), plain) << size;
    for (std::size_t i = size; i < raw.size(); ++i) EXPECT_EQ(raw[i], pad) << size << " at " << i;
    EXPECT_EQ(aes.Decrypt(cipher), plain) << size;
  }
}

TEST(AesCbcTest, LargeBufferRoundTrip) {
  AesCbc aes(kNistKey, kNistIv);
  auto plain = Pattern((8u << 20) + 5, 7);
  auto cipher = aes.Encrypt(plain);
  // 8 MiB + 5 leaves 5 bytes in the last block, so 11 bytes of padding follow.
  EXPECT_EQ(cipher.size(), plain.size() + 11);
  EXPECT_EQ(aes.Decrypt(cipher), plain);
}

TEST(AesCbcTest, TheKeyLengthChoosesAes128192Or256) {
  for (const NistCbcExample& example : kNistCbcExamples) {
    AesCbc aes(example.key, kNistIv);
    const auto cipher = aes.Encrypt(kNistPlain);
    ASSERT_EQ(cipher.size(), 32u) << example.name;
    EXPECT_EQ(std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 16), example.cipher) << example.name;
    EXPECT_EQ(aes.Decrypt(cipher), kNistPlain) << example.name;
  }
}

TEST(AesCbcTest, RejectsBadKeysVectorsAndCiphertexts) {
  // Mostly lengths just beside the accepted 16, 24 and 32.
  for (std::size_t size : {0u, 7u, 15u, 17u, 23u, 31u, 33u, 64u})
    EXPECT_THROW(AesCbc(Pattern(size, 1), kNistIv), CryptoError) << size;
  EXPECT_THROW(AesCbc(kNistKey, Pattern(15, 1)), CryptoError);
  AesCbc aes(kNistKey, kNistIv);
  EXPECT_THROW(aes.Decrypt({}), CryptoError);
  EXPECT_THROW(aes.Decrypt(Pattern(100, 1)), CryptoError);
  // A wrong key leaves a last block whose padding does not check out.
  auto cipher = aes.Encrypt(Pattern(40, 2));
  // Pattern gives the same key and plaintext on every run, so the outcome is fixed. With random
  // keys about one in 256 would happen to end in valid padding.
  EXPECT_THROW(AesCbc(Pattern(32, 3), kNistIv).Decrypt(cipher), CryptoError);
}

}  // namespace
