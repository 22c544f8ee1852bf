/*
 * Checks the base-57 text form of 64-bit integers: digits written from a configured alphabet,
 * numbers parsed from decimal text, and the alphabet's own validation. The alphabet is static
 * state shared by the whole program, so the fixture sets it before each test. Round trips go
 * through a separate decoder, so an error in the encoder is not hidden by a matching one in the
 * reader.
 */
#include "data/util/CustomExpression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// A test alphabet: 57 distinct digits and letters in an order of this test's own.
constexpr std::string_view kAlphabet = "Zy0Xw1Vu2Ts3Rq4Po5Nm6Lk7Ji8Hg9FeDcBaWvUtSrQpOnMlKjIhGfEdC";

// Reads a text back with the same rules, independently of ToString: digit d is the character at
// position 56 - d.
std::int64_t Decode(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  std::int64_t value = 0;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    auto position = static_cast<std::int64_t>(kAlphabet.find(text[i]));
    // Position 55 is digit 1 and position 56 is digit 0, so "dC" reads as 1 * 57 + 0 = 57.
    value = value * 57 + (56 - position);
  }
  return negative ? -value : value;
}

class ConfiguredTest : public ::testing::Test {
 protected:
  void SetUp() override { CustomExpression::Configure(kAlphabet); }
};

TEST_F(ConfiguredTest, DigitsComeFromTheEndOfTheAlphabet) {
  ASSERT_EQ(kAlphabet.size(), 57u);
  const char last = kAlphabet[56];
  const char secondToLast = kAlphabet[55];
  EXPECT_EQ(CustomExpression(0).ToString(), std::string(1, last));
  EXPECT_EQ(CustomExpression::ZERO(), std::string(1, last));
  EXPECT_EQ(CustomExpression(1).ToString(), std::string(1, secondToLast));
  EXPECT_EQ(CustomExpression(57).ToString(), (std::string{secondToLast, last}));
  EXPECT_EQ(CustomExpression(-1).ToString(), (std::string{'-', secondToLast}));
  // 56 is the largest single digit, hence the first character; 57 above already needs two.
  EXPECT_EQ(CustomExpression(56).ToString(), std::string(1, kAlphabet[0]));
  EXPECT_EQ(CustomExpression(57 * 57).ToString(), (std::string{secondToLast, last, last}));
}

TEST_F(ConfiguredTest, TextsReadBackToTheirValues) {
  // 3248 is 57 * 57 - 1, the largest two-digit value. The range stops at -max because the minimum
  // has no positive counterpart in 64 bits, and ToString throws for it.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t v : {std::int64_t{2}, std::int64_t{58}, std::int64_t{3248}, std::int64_t{123456789},
                         std::int64_t{-987654321012}, max, -max}) {
    std::string text = CustomExpression(v).ToString();
    EXPECT_EQ(Decode(text), v) << text;
    EXPECT_NE(text[v < 0 ? 1 : 0], kAlphabet[56]) << "no leading zero digit in " << text;
  }
  EXPECT_THROW((void)CustomExpression(std::numeric_limits<std::int64_t>::min()).ToString(),
               std::out_of_range);
}

TEST_F(ConfiguredTest, ConversionFromText) {
  EXPECT_EQ(CustomExpression(std::optional<std::string>("57"))._v, 57);
  EXPECT_EQ(CustomExpression(std::optional<std::string>(" -12 "))._v, -12);
  EXPECT_EQ(CustomExpression(std::optional<std::string>("9223372036854775807"))._v,
            std::numeric_limits<std::int64_t>::max());
  // An absent text converts to 0, whereas a present but empty one throws below.
  EXPECT_EQ(CustomExpression(std::optional<std::string>())._v, 0);
  // 9223372036854775808 is one past the maximum, and "0x10" must fail as a whole rather than yield
  // its leading 0.
  for (const char* bad : {"", "abc", "1.5", "9223372036854775808", "0x10"}) {
    EXPECT_THROW(CustomExpression(std::optional<std::string>(bad)), std::invalid_argument) << bad;
  }
}

TEST_F(ConfiguredTest, ConfigureRejectsBadAlphabetsAndKeepsThePreviousOne) {
  std::string repeated(kAlphabet);
  repeated[3] = repeated[4];
  std::string withSymbol(kAlphabet);
  withSymbol[10] = '-';
  std::string withNonAscii(kAlphabet);
  withNonAscii[0] = '\xE9';
  // Each entry breaks a rule: 56 characters, 58 (the added "z" is not a repeat, so only the length
  // is wrong), a duplicate, a symbol, a non-ASCII byte, and nothing at all.
  for (const std::string& bad : {std::string(kAlphabet.substr(1)), std::string(kAlphabet) + "z", repeated,
                                 withSymbol, withNonAscii, std::string()}) {
    EXPECT_THROW(CustomExpression::Configure(bad), CustomExpressionConfigError) << bad;
  }
  EXPECT_EQ(CustomExpression::_CODEMAP(), kAlphabet);
  EXPECT_EQ(CustomExpression(1).ToString(), std::string(1, kAlphabet[55]));
}

}  // namespace
