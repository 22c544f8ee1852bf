/*
 * Checks Base64 in both directions: published pairs, round trips over many lengths, and malformed
 * texts, which decoding must answer with no value instead of bytes.
 */
#include "data/crypto/Base64.h"

#include <gtest/gtest.h>

#include "data/crypto/CryptoFixtures.h"

namespace {

using OrvelHot::Base64;

std::vector<std::uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(Base64Test, PublishedVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64::Encode(Bytes(plain)), encoded);
    EXPECT_EQ(Base64::Decode(encoded), Bytes(plain)) << encoded;
  }
  // The bits split into the values 62, 63, 62, 63, so this covers the two symbols that the
  // URL-safe alphabet replaces.
  EXPECT_EQ(Base64::Encode(std::vector<std::uint8_t>{0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64Test, RoundTripsEveryLengthAndLargeBlocks) {
  for (std::size_t size = 0; size < 70; ++size) {
    auto bytes = cryptofixtures::Pattern(size, static_cast<std::uint32_t>(size) + 1);
    std::string text = Base64::Encode(bytes);
    // Each started group of three bytes becomes four characters: 4 bytes give 6 / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (size + 2) / 3 * 4);
    EXPECT_EQ(Base64::Decode(text), bytes) << size;
  }
  auto big = cryptofixtures::Pattern(3'000'001, 5);
  EXPECT_EQ(Base64::Decode(Base64::Encode(big)), big);
}

TEST(Base64Test, RejectsMalformedText) {
  // Missing, misplaced or surplus padding, white space, and the URL-safe symbols are all refused;
  // nothing is skipped or repaired.
  for (const char* bad : {"Zg=", "Zg", "Z", "Zg==Zg==", "Z===", "====", "Zm9v!A==", " Zm9v", "Zm9v\n",
                          "Zm9v Zm9v", "Zm=v", "Zm9-", "Zm9_"}) {
    EXPECT_EQ(Base64::Decode(bad), std::nullopt) << '"' << bad << '"';
  }
}

}  // namespace
