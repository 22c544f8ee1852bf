// The code-point text of labels and the UTF-8 codec of the converter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/UnicodeText.h"
#include "rtl/Utf8.h"

namespace {

using RTLService::UnicodeText;

TEST(UnicodeTextTest, OneCodePointPerPosition) {
  const UnicodeText text(u"a\U0001F600b");
  EXPECT_EQ(text.CodePoints(), (std::vector<char32_t>{U'a', 0x1F600, 0, U'b'}));
  EXPECT_EQ(text.Length(), 4u);
  EXPECT_EQ(text.ToUtf16(), u"a\U0001F600b");
}

TEST(UnicodeTextTest, LoneSurrogatesStayAsTheyAre) {
  const std::u16string lone{char16_t{0xDE00}, u'x', char16_t{0xD83D}};
  const UnicodeText text(lone);
  EXPECT_EQ(text.CodePoints(), (std::vector<char32_t>{0xDE00, U'x', 0xD83D}));
  EXPECT_EQ(text.ToUtf16(), lone);
}

TEST(UnicodeTextTest, ToArabicConvertsRunsAroundSymbols) {
  // beh alef beh, a symbol, meem noon: each run is converted on its own, the symbol stays put.
  const UnicodeText text(u"\u0628\u0627\u0628\U0001F600\u0645\u0646");
  EXPECT_EQ(text.ToArabic().ToUtf16(), u"\uFE8F\uFE8E\uFE91\U0001F600\uFEE6\uFEE3");
}

TEST(UnicodeTextTest, ToArabicPutsSpaceBeforeLeadingLamAlef) {
  EXPECT_EQ(UnicodeText(u"\u0644\u0627").ToArabic().ToUtf16(), u"\uFEFB ");
  // Only the first run gets the space.
  EXPECT_EQ(UnicodeText(u"x\U0001F600\u0644\u0627").ToArabic().ToUtf16(), u"x\U0001F600\uFEFB");
}

TEST(UnicodeTextTest, ToArabicWithOwnSymbolTest) {
  const auto isSymbol = [](char32_t cp) { return cp == 0xE000; };
  EXPECT_EQ(UnicodeText(u"\u0628\u0627\u0628\uE000\u0645\u0646").ToArabic(isSymbol).ToUtf16(),
            u"\uFE8F\uFE8E\uFE91\uE000\uFEE6\uFEE3");
  // A character outside the basic plane that is no symbol is converted with its run and keeps
  // its two halves in order.
  EXPECT_EQ(UnicodeText(u"\U0001F600").ToArabic(isSymbol).ToUtf16(), u"\U0001F600");
}

TEST(Utf8Test, DecodesAndEncodes) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro sign, emoji
  const std::optional<std::u16string> utf16 = RTLService::Utf8ToUtf16(utf8);
  ASSERT_TRUE(utf16);
  EXPECT_EQ(*utf16, u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(RTLService::Utf16ToUtf8(*utf16), utf8);
  EXPECT_EQ(RTLService::Utf8ToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Utf8Test, LoneSurrogateEncodesAsReplacement) {
  EXPECT_EQ(RTLService::Utf16ToUtf8(std::u16string{u'a', char16_t{0xD800}}), "a\xEF\xBF\xBD");
  EXPECT_EQ(RTLService::Utf16ToUtf8(std::u16string{char16_t{0xDC00}, char16_t{0xD800}}),
            "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, RejectsBadSequencesAtTheirOffset) {
  struct Bad {
    std::string text;
    std::size_t offset;
  };
  const Bad cases[] = {
      {"\x80", 0},               // continuation byte without a lead
      {"ab\xC0\x80", 2},         // overlong two-byte form
      {"\xE0\x80\x80", 0},       // overlong three-byte form
      {"x\xF0\x80\x80\x80", 1},  // overlong four-byte form
      {"\xED\xA0\x80", 0},       // encoded surrogate
      {"\xF4\x90\x80\x80", 0},   // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0},   // lead byte beyond U+10FFFF
      {"ab\xE2\x82", 2},         // truncated at the end
      {"\xC3(", 0},              // lead followed by no continuation
      {"\xFF", 0},
  };
  for (const Bad& bad : cases) {
    std::size_t offset = 99;
    EXPECT_FALSE(RTLService::Utf8ToUtf16(bad.text, &offset)) << testing::PrintToString(bad.text);
    EXPECT_EQ(offset, bad.offset) << testing::PrintToString(bad.text);
  }
}

}  // namespace
