// The data cryptor: the cipher format against the library's own AES-256-CBC, hash checks, failing
// work, the time limit and the key configuration.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "data/crypto/Base64.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/operators/OperatorRun.h"
#include "data/util/MD5Helper.h"
#include "player/BuildConfiguration.h"
#include "player/Engine.h"

using namespace OrvelHybrid;

namespace {

// The test for zero keeps RAND_bytes from being called with the null pointer an empty vector may
// give.
Bytes RandomBytes(std::size_t n) {
  Bytes bytes(n);
  if (n > 0) EXPECT_EQ(RAND_bytes(bytes.data(), static_cast<int>(n)), 1);
  return bytes;
}

// Repeatable filler: 3, 10, 17 and so on, modulo 256. As 7 is odd, no value returns before 256
// bytes have passed, so neighbouring cipher blocks differ.
Bytes Sequence(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Reference encryption straight through the library, with padding on (the cipher's default).
Bytes ReferenceEncrypt(const Bytes& plain, const Bytes& key, const Bytes& iv) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // One spare block leaves room for the padding: 16 bytes of input need 32.
  Bytes out(plain.size() + 16);
  int len = 0;
  int total = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size())), 1);
  total = len;
  // Writes the padded last block behind the output of the update call. The total of both then
  // trims the buffer to the real length.
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + total, &len), 1);
  total += len;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(total));
  return out;
}

// Runs cryptors on an engine with a manual clock and counts their attempts through the log. Key,
// vector and log sink are set through static functions and not per cryptor, so SetUp sets them
// again for every test.
struct CryptorTest : ::testing::Test {
  // Has to stay before the engine: members are initialized in the order of declaration, and the
  // engine is built from the clock.
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  // A fresh key and vector for each test, configured the way the build configuration gives them.
  Bytes key = RandomBytes(32);
  Bytes iv = RandomBytes(16);
  int attempts = 0;

  void SetUp() override {
    HybridDataCryptor::Configure(OrvelHot::Base64::Encode(key), OrvelHot::Base64::Encode(iv));
    // An attempt is recognised by how its log line begins; rfind from position 0 is a prefix test.
    // The attempt counts below depend on that tag and wording.
    HybridDataOperator::SetLogSink([this](const std::string& tag, const std::string& text, bool) {
      if (tag == "HybridDataCryptor" && text.rfind("Start RetryCount=", 0) == 0) ++attempts;
    });
  }
  // The sink holds a pointer to this fixture, so it must not outlive it, and loaded build values
  // would otherwise carry over into the next test.
  void TearDown() override {
    HybridDataOperator::SetLogSink({});
    player::BuildConfiguration::Reset();
  }

  void RunToEnd(HybridDataOperator& op, double step = 0.01) { RunOperatorToEnd(engine, op, step); }
  // Runs one operation with up to 3 attempts, a limit of 120 seconds and the input check on.
  // Success is checked with EXPECT because gtest's fatal assertions need a void function, so
  // callers test the returned block for null before using it.
  ByteBlock Crypt(bool encrypt, const Bytes& source) {
    HybridDataCryptor cryptor(encrypt, MakeBlock(source), "", 3, 120, true);
    RunToEnd(cryptor);
    EXPECT_TRUE(cryptor.Success()) << cryptor.Error().value_or("");
    return cryptor.Result();
  }
};

TEST_F(CryptorTest, LengthsFormatAndRoundTrip) {
  struct Case {
    std::size_t plain;
    std::size_t cipher;
  };
  // The ciphertext is the next multiple of 16 above the plaintext length: 15 gives 16, 1000 gives
  // 1008, and 16 gives 32 because a full block of padding is added.
  for (const Case& c : {Case{1, 16}, Case{15, 16}, Case{16, 32}, Case{17, 32}, Case{1000, 1008}}) {
    const Bytes plain = Sequence(c.plain);
    ByteBlock cipher = Crypt(true, plain);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), c.cipher) << c.plain;
    // The ciphertext alone, under the configured key and vector.
    EXPECT_EQ(*cipher, ReferenceEncrypt(plain, key, iv)) << c.plain;
    ByteBlock back = Crypt(false, cipher->ToBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain) << c.plain;
  }
}

TEST_F(CryptorTest, FixedVectorMakesEncryptionRepeatable) {
  const Bytes plain = RandomBytes(333);
  ByteBlock first = Crypt(true, plain);
  ByteBlock second = Crypt(true, plain);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);

  // The synchronous path has to give the same bytes as the one driven by the engine.
  HybridDataCryptor sync(true, MakeBlock(plain), "", 1, 120, true);
  sync.SynchronousOperation();
  ASSERT_TRUE(sync.Success()) << sync.Error().value_or("");
  EXPECT_EQ(*sync.Result(), *first);
}

TEST_F(CryptorTest, ExpectedHashDecidesAtOnce) {
  const Bytes plain = Sequence(100);
  ByteBlock cipher = MakeBlock(ReferenceEncrypt(plain, key, iv));
  const std::string md5 = MD5Helper::Bytes2MD5(plain);

  // Reset by hand, since two operations share one fixture here.
  attempts = 0;
  HybridDataCryptor matching(false, cipher, md5, 3, 120, true);
  RunToEnd(matching);
  EXPECT_TRUE(matching.Success()) << matching.Error().value_or("");
  EXPECT_EQ(attempts, 1);

  attempts = 0;
  const std::string wrong(32, 'A');
  HybridDataCryptor mismatching(false, cipher, wrong, 3, 120, true);
  RunToEnd(mismatching);
  EXPECT_FALSE(mismatching.Success());
  EXPECT_EQ(mismatching.Error().value_or(""),
            "Crypt result hash not match target=" + wrong + " result=" + md5);
  EXPECT_EQ(attempts, 1) << "a hash mismatch must not be retried";
  // The mismatch fails the operation but keeps the block: the decrypted bytes can still be read.
  ASSERT_TRUE(mismatching.Result());
  EXPECT_EQ(*mismatching.Result(), plain);
}

// Work that fails on the worker ends each attempt without outcome and leaves no result.
TEST_F(CryptorTest, FailingWorkUsesUpTheAttempts) {
  struct Case {
    const char* name;
    bool encrypt;
    ByteBlock source;
  };
  const Case cases[] = {
      {"100 bytes to decrypt", false, MakeBlock(Sequence(100))},
      {"31 bytes to decrypt", false, MakeBlock(Sequence(31))},
      {"nothing to decrypt, unchecked", false, MakeBlock({})},
      {"no block, unchecked", true, nullptr},
  };
  for (const Case& c : cases) {
    attempts = 0;
    // The input check is off, so the empty and the missing block get as far as an attempt. 100 and
    // 31 bytes fail because neither is a multiple of 16.
    HybridDataCryptor cryptor(c.encrypt, c.source, "", 3, 120, false);
    RunToEnd(cryptor);
    EXPECT_EQ(cryptor.Error().value_or(""), "Operation failed, max retry reached :3") << c.name;
    EXPECT_EQ(attempts, 3) << c.name;
    EXPECT_FALSE(cryptor.Result()) << c.name;
  }
}

TEST_F(CryptorTest, EmptySourceFailsTheCheck) {
  // An empty block and a missing one get the same message, before any attempt is made.
  for (const ByteBlock& source : {MakeBlock({}), ByteBlock()}) {
    attempts = 0;
    HybridDataCryptor cryptor(true, source, "", 3, 120, true);
    RunToEnd(cryptor);
    EXPECT_EQ(cryptor.Error().value_or(""), "Crypt failed source is null or empty");
    EXPECT_EQ(attempts, 0);
  }
}

TEST_F(CryptorTest, SynchronousFailureCarriesTheMessage) {
  HybridDataCryptor cryptor(false, MakeBlock(Sequence(100)), "", 1, 120, true);
  cryptor.SynchronousOperation();
  EXPECT_FALSE(cryptor.Success());
  // The prefix is pinned, and the size check below requires some detail after it, whatever its
  // wording.
  EXPECT_EQ(cryptor.Error().value_or("").rfind("Faile: ", 0), 0u) << cryptor.Error().value_or("");
  EXPECT_GT(cryptor.Error().value_or("").size(), std::string("Faile: ").size());
  EXPECT_FALSE(cryptor.Result());
}

TEST_F(CryptorTest, WorkStillRunningAtTheTimeLimitLeavesNoResult) {
  // Far more than one frame's worth of cipher work.
  HybridDataCryptor cryptor(true, MakeBlock(Bytes(std::size_t{64} << 20, 0x5A)), "", 5, 0.05f, true);
  // Each frame moves the virtual clock by 0.1 seconds, past the limit of 0.05, while little real
  // time passes for the worker. Five attempts are allowed, but the time limit ends the operation
  // first.
  RunToEnd(cryptor, 0.1);
  EXPECT_EQ(cryptor.Error().value_or(""), "Operation failed, timeout");
  EXPECT_FALSE(cryptor.Result());
}

TEST_F(CryptorTest, ConfigurationFromTheBuildValues) {
  const std::string goodKey = OrvelHot::Base64::Encode(RandomBytes(32));
  const std::string goodIv = OrvelHot::Base64::Encode(RandomBytes(16));
  struct Case {
    std::string keyText;
    std::string ivText;
    const char* named;  // null: accepted
  };
  // The key must decode to exactly 32 bytes and the vector to 16; a 16-byte key is refused
  // although AES itself has such keys. 32 bytes encode to 44 characters ending in one "=", which
  // the fourth case swaps for "*".
  const Case cases[] = {
      {goodKey, goodIv, nullptr},
      {OrvelHot::Base64::Encode(RandomBytes(16)), goodIv, "dataKey"},
      {OrvelHot::Base64::Encode(RandomBytes(33)), goodIv, "dataKey"},
      {goodKey.substr(0, 43) + "*", goodIv, "dataKey"},
      {goodKey, OrvelHot::Base64::Encode(RandomBytes(32)), "dataIV"},
      {goodKey, "", "dataIV"},
  };
  for (const Case& c : cases) {
    player::BuildConfiguration::LoadFromText(
        nlohmann::json{{"dataKey", c.keyText}, {"dataIV", c.ivText}}.dump());
    // Puts the fixture's pair in place before each case, so that the end of the loop can tell
    // whether a refused configuration changed it.
    HybridDataCryptor::Configure(OrvelHot::Base64::Encode(key), OrvelHot::Base64::Encode(iv));
    if (!c.named) {
      ASSERT_NO_THROW(HybridDataCryptor::Configure());
      const Bytes plain = Sequence(40);
      ByteBlock cipher = Crypt(true, plain);
      ASSERT_TRUE(cipher);
      EXPECT_EQ(*cipher, ReferenceEncrypt(plain, *OrvelHot::Base64::Decode(goodKey),
                                          *OrvelHot::Base64::Decode(goodIv)));
      continue;
    }
    try {
      HybridDataCryptor::Configure();
      ADD_FAILURE() << "accepted a bad " << c.named;
    } catch (const player::ConfigurationError& e) {
      // The message has to name the setting without repeating either value. Empty values are left
      // out because searching for an empty text always finds it at position 0.
      const std::string text = e.what();
      EXPECT_NE(text.find(c.named), std::string::npos) << text;
      if (!c.keyText.empty()) EXPECT_EQ(text.find(c.keyText), std::string::npos) << "the key text leaked";
      if (!c.ivText.empty()) EXPECT_EQ(text.find(c.ivText), std::string::npos) << "the vector text leaked";
    }
    // A rejected configuration keeps the values in place before it.
    const Bytes plain = Sequence(20);
    ByteBlock cipher = Crypt(true, plain);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(*cipher, ReferenceEncrypt(plain, key, iv));
  }

  // A key that is left out altogether is refused like a bad one.
  player::BuildConfiguration::LoadFromText(nlohmann::json{{"dataIV", goodIv}}.dump());
  EXPECT_THROW(HybridDataCryptor::Configure(), player::ConfigurationError);
}

}  // namespace
