// The shaping pass and the character classes. Inputs are in logical order, expected outputs in
// visual order (the last character of the line first).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "rtl/LetterTable.h"
#include "rtl/RTL.h"

namespace {

using RTLService::RTL;
using NumberFormat = RTL::NumberFormat;

// The shaper uses the number format of the last conversion; converting "" sets it.
std::u16string Shape(std::u16string_view line, NumberFormat format = NumberFormat::Context) {
  RTL::Convert(std::u16string_view(u""), format, false);
  return RTL::ShapeLine(line);
}

struct ShapeCase {
  const char* name;
  std::u16string input;
  NumberFormat format;
  std::u16string expected;
};

class ShapeLineTest : public testing::TestWithParam<ShapeCase> {};

std::string CaseName(const testing::TestParamInfo<ShapeCase>& info) {
  return info.param.name;
}

TEST_P(ShapeLineTest, GivesVisualOrderShapes) {
  const ShapeCase& c = GetParam();
  EXPECT_EQ(Shape(c.input, c.format), c.expected);
}

// beh U+0628, alef U+0627, lam U+0644, hamza U+0621, fatha U+064E (a mark), combining madda U+0653.
INSTANTIATE_TEST_SUITE_P(
    Joining, ShapeLineTest,
    testing::Values(
        ShapeCase{"BehRunFinalMedialInitial", u"\u0628\u0628\u0628", NumberFormat::Context,
                  u"\uFE90\uFE92\uFE91"},
        ShapeCase{"BehThenAlef", u"\u0628\u0627", NumberFormat::Context, u"\uFE8E\uFE91"},
        // alef never joins forward: the beh stays isolated, the alef takes its initial entry,
        // which is its isolated form.
        ShapeCase{"AlefThenBeh", u"\u0627\u0628", NumberFormat::Context, u"\uFE8F\uFE8D"},
        ShapeCase{"BehAlefBeh", u"\u0628\u0627\u0628", NumberFormat::Context, u"\uFE8F\uFE8E\uFE91"},
        ShapeCase{"SingleLetterIsolated", u"\u0628", NumberFormat::Context, u"\uFE8F"},
        ShapeCase{"HamzaBreaksJoining", u"\u0628\u0621\u0628", NumberFormat::Context, u"\uFE8F\uFE80\uFE91"},
        // A space resets the joining: the letters on either side end and start words.
        ShapeCase{"SpaceResets", u"\u0628\u0628 \u0628\u0628", NumberFormat::Context,
                  u"\uFE90\uFE91 \uFE90\uFE91"},
        // The lam-alef after the space recorded a joined position; the space clears it, so the
        // beh before the dash is final, not medial.
        ShapeCase{"SpaceClearsJoiningMemory", u"\u0628\u0628- \u0644\u0627", NumberFormat::Context,
                  u"\uFEFB -\uFE90\uFE91"},
        ShapeCase{"SingleLettersAroundSpace", u"\u0628 \u0628", NumberFormat::Context, u"\uFE8F \uFE8F"},
        // A joining mark sits between two letters without breaking their joining.
        ShapeCase{"MarkKeepsJoining", u"\u0628\u064E\u0628", NumberFormat::Context, u"\uFE90\u064E\uFE91"},
        ShapeCase{"MarkInsideRun", u"\u0628\u0628\u064E\u0628", NumberFormat::Context,
                  u"\uFE90\u064E\uFE92\uFE91"},
        // The joining memory reaches past a mark: the second beh sees, through the fatha and the
        // hamza, that the beh after the hamza took an initial form after a final one.
        ShapeCase{"PositionSeenThroughMark", u"\u0628\u0628\u064E\u0621\u0628\u0628", NumberFormat::Context,
                  u"\uFE90\uFE91\uFE80\u064E\uFE92\uFE91"},
        // The combining madda does not join by itself, but passes on the joining of the letter it
        // sits on.
        ShapeCase{"NonJoiningMarkOnBeh", u"\u0628\u0653\u0628", NumberFormat::Context, u"\uFE90\u0653\uFE91"},
        ShapeCase{"NonJoiningMarkOnAlef", u"\u0627\u0653\u0628", NumberFormat::Context,
                  u"\uFE8F\u0653\uFE8D"},
        // Arabic punctuation does not join; the letter after it starts a new joined run.
        ShapeCase{"CommaBreaksJoining", u"\u0628\u060C\u0628\u0628", NumberFormat::Context,
                  u"\uFE90\uFE91\u060C\uFE91"},
        // A letter that never joins forward takes its final form, not its medial one, even between
        // joined neighbours (U+E6BE is a private-use letter with four distinct forms).
        ShapeCase{"NonJoiningLetterNeverMedial", u"\u0628\uE6BE\u0644\u0627", NumberFormat::Context,
                  u"\uFEFB\uFBAB\uFE91"},
        ShapeCase{"LatinUntouched", u"ab", NumberFormat::Context, u"ba"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LamAlef, ShapeLineTest,
    testing::Values(
        ShapeCase{"Alone", u"\u0644\u0627", NumberFormat::Context, u"\uFEFB"},
        ShapeCase{"AfterJoiningLetter", u"\u0628\u0644\u0627", NumberFormat::Context, u"\uFEFC\uFE91"},
        ShapeCase{"AfterNonJoiningLetter", u"\u0627\u0644\u0627", NumberFormat::Context, u"\uFEFB\uFE8D"},
        ShapeCase{"MaddaAbove", u"\u0644\u0622", NumberFormat::Context, u"\uFEF5"},
        ShapeCase{"HamzaAboveAfterBeh", u"\u0628\u0644\u0623", NumberFormat::Context, u"\uFEF8\uFE91"},
        ShapeCase{"WavyHamzaBelow", u"\u0644\u0673", NumberFormat::Context, u"\uFEF9"},
        ShapeCase{"IsolatedAlefForm", u"\u0644\uFE8D", NumberFormat::Context, u"\uFEFB"},
        ShapeCase{"FollowedByBeh", u"\u0644\u0627\u0628", NumberFormat::Context, u"\uFE8F\uFEFB"},
        ShapeCase{"LamBeforeOtherLetter", u"\u0644\u0628", NumberFormat::Context, u"\uFE90\uFEDF"},
        // alef, lam, lam, heh: no lam-alef pair, the lams join to the heh.
        ShapeCase{"NameOfGod", u"\u0627\u0644\u0644\u0647", NumberFormat::Context,
                  u"\uFEEA\uFEE0\uFEDF\uFE8D"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Digits, ShapeLineTest,
    testing::Values(ShapeCase{"ArabicIndic", u"123", NumberFormat::Arabic, u"\u0663\u0662\u0661"},
                    ShapeCase{"ArabicIndicZeroAndNine", u"09", NumberFormat::Arabic, u"\u0669\u0660"},
                    ShapeCase{"FarsiFourFiveSix", u"456", NumberFormat::Farsi, u"\u06F6\u06F5\u06F4"},
                    ShapeCase{"FarsiOtherDigits", u"0789", NumberFormat::Farsi, u"\u0669\u0668\u0667\u0660"},
                    ShapeCase{"EnglishFromArabicIndic", u"\u0661", NumberFormat::English, u"1"},
                    ShapeCase{"EnglishFromPersian", u"\u06F5\u0660", NumberFormat::English, u"05"},
                    ShapeCase{"EnglishKeepsLatin", u"12", NumberFormat::English, u"21"},
                    ShapeCase{"ContextKeepsLatin", u"123", NumberFormat::Context, u"321"},
                    ShapeCase{"ContextKeepsArabicIndic", u"\u0661\u06F4", NumberFormat::Context,
                              u"\u06F4\u0661"},
                    ShapeCase{"ArabicKeepsPersian", u"\u06F4", NumberFormat::Arabic, u"\u06F4"},
                    ShapeCase{"FarsiKeepsArabicIndic", u"\u0664", NumberFormat::Farsi, u"\u0664"}),
    CaseName);

TEST(ShapeLineTest, EmptyLineGivesEmpty) {
  EXPECT_EQ(Shape(u""), u"");
}

TEST(ShapeLineTest, EachLineStartsWithClearJoiningMemory) {
  // The first line ends on a joined position; the second line must not see it.
  EXPECT_EQ(Shape(u"\u0644\u0627"), u"\uFEFB");
  EXPECT_EQ(RTL::ShapeLine(u"\u0628\u0628-"), u"-\uFE90\uFE91");
}

TEST(LetterTableTest, RowsGiveTheFourForms) {
  struct Row {
    char16_t key, isolated, initial, medial, final;
  };
  const Row rows[] = {
      {0x0628, 0xFE8F, 0xFE91, 0xFE92, 0xFE90},  // beh
      {0x0647, 0xFEE9, 0xFEEB, 0xFEEC, 0xFEEA},  // heh
      {0x067E, 0xFB56, 0xFB58, 0xFB59, 0xFB57},  // peh
      {0x0686, 0xFB7A, 0xFB7C, 0xFB7D, 0xFB7B},  // tcheh
      {0x06AF, 0xFB92, 0xFB94, 0xFB95, 0xFB93},  // gaf
      {0x0627, 0xFE8D, 0xFE8D, 0xFE8E, 0xFE8E},  // alef: no initial or medial form
      {0xFE8D, 0xFE8D, 0xFE8D, 0xFE8E, 0xFE8E},  // isolated alef stands for alef
      {0xFB52, 0xFB52, 0xFB54, 0xFB55, 0xFB53},  // isolated beeh stands for beeh
      {0xFC5D, 0xFC5D, 0xFC5D, 0xFC90, 0xFC90},  // a two-letter ligature
      {0x0629, 0xFE93, 0xFEEB, 0xFEEC, 0xFE94},  // teh marbuta, fixed row
      {0x06CC, 0xFEEF, 0xFEF3, 0xFEF4, 0xFEF0},  // Farsi yeh, fixed row
      {0x06CE, 0x06CE, 0xFBFE, 0xFBFF, 0xFBFD},  // yeh with small v, fixed row
      {0xEBA4, 0xFBA4, 0xFBA4, 0xFBA4, 0xFBA5},  // private use, fixed row
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "key U+" << std::hex << static_cast<int>(row.key));
    const RTLService::LetterForms* forms = RTLService::FindLetterForms(row.key);
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->isolated, row.isolated);
    EXPECT_EQ(forms->initial, row.initial);
    EXPECT_EQ(forms->medial, row.medial);
    EXPECT_EQ(forms->final, row.final);
  }
  for (char16_t notALetter : {u'a', char16_t{0x0621}, char16_t{0x0640}, char16_t{0x0660}, char16_t{0xFE8E}})
    EXPECT_EQ(RTLService::FindLetterForms(notALetter), nullptr) << static_cast<int>(notALetter);
}

TEST(CharClassTest, RightToLeftRanges) {
  const char16_t rtl[] = {0x0590, 0x06FF, 0x0750, 0x077F, 0x08A0, 0x08FF, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF};
  const char16_t ltr[] = {0x0000, u'a',   0x058F, 0x0700, 0x074F, 0x0780,
                          0x089F, 0x0900, 0xFB4F, 0xFE00, 0xFE6F, 0xFF00};
  for (char16_t c : rtl) EXPECT_TRUE(RTL::IsRTL(c) && !RTL::IsLTR(c)) << std::hex << static_cast<int>(c);
  for (char16_t c : ltr) EXPECT_TRUE(RTL::IsLTR(c) && !RTL::IsRTL(c)) << std::hex << static_cast<int>(c);
}

TEST(CharClassTest, Digits) {
  int ltr = 0, rtl = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const auto u = static_cast<char16_t>(c);
    ltr += RTL::IsLTRNumber(u);
    rtl += RTL::IsRTLNumber(u);
    EXPECT_EQ(RTL::IsNumber(u), RTL::IsLTRNumber(u) || RTL::IsRTLNumber(u));
  }
  EXPECT_EQ(ltr, 10);
  EXPECT_EQ(rtl, 20);
  EXPECT_TRUE(RTL::IsLTRNumber(u'0') && RTL::IsLTRNumber(u'9'));
  EXPECT_TRUE(RTL::IsRTLNumber(0x0660) && RTL::IsRTLNumber(0x0669) && RTL::IsRTLNumber(0x06F0) &&
              RTL::IsRTLNumber(0x06F9));
  EXPECT_FALSE(RTL::IsRTLNumber(0x066A) || RTL::IsRTLNumber(0x06EF));
}

TEST(CharClassTest, PunctuationIsExactlyTheFiftySixCharacters) {
  std::u16string expected;
  for (char16_t c = 0x21; c <= 0x7E; ++c)
    if (!(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z')) expected += c;
  expected +=
      u"\u00AB\u00BB\u00D7\u00F7\u060C\u060D\u060E\u060F\u061B\u061E\u061F\u0640"
      u"\u066A\u066B\u066C\u066D\u06DD\u06DE\u06E9\u200E\uFD3E\uFD3F\uFDFA\uFDFB";
  ASSERT_EQ(expected.size(), 56u);
  std::u16string found;
  for (char32_t c = 0; c <= 0xFFFF; ++c)
    if (RTL::IsPunctuation(static_cast<char16_t>(c))) found += static_cast<char16_t>(c);
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(RTL::IsPunctuation(u' '));
}

TEST(CharClassTest, Marks) {
  for (char16_t c : std::initializer_list<char16_t>{0x0590, 0x0595, 0x0597, 0x05C7, 0x0610, 0x064B, 0x0654,
                                                    0x0656, 0x0670, 0x0674, 0x06D6, 0x06E8, 0x06EA, 0x06ED,
                                                    0xFE70, 0xFE74, 0xFE76, 0xFE7F})
    EXPECT_TRUE(RTL::IsMark(c)) << std::hex << static_cast<int>(c);
  for (char16_t c : std::initializer_list<char16_t>{0x058F, 0x0596, 0x059D, 0x0616, 0x0655, 0x0671, 0x06DD,
                                                    0x06E9, 0x06EE, 0xFE75, 0xFE80})
    EXPECT_FALSE(RTL::IsMark(c)) << std::hex << static_cast<int>(c);
}

TEST(CharClassTest, NonJoining) {
  for (char16_t c : std::initializer_list<char16_t>{
           0x0621, 0x0622, 0x0625, 0x0627, 0x062F, 0x0632, 0x0648, 0x0653, 0x0671, 0x0677,
           0x0688, 0x0691, 0x0698, 0x0773, 0x0774, 0xFB9E, 0xFE81, 0xFE83, 0xFE87, 0xFE8D,
           0xEBA4, 0x0661, 0x06F4, 0x060C, 0x0640, u'5',   u'a',   u' ',   0x0000})
    EXPECT_TRUE(RTL::IsNonJoining(c)) << std::hex << static_cast<int>(c);
  for (char16_t c : std::initializer_list<char16_t>{0x0626, 0x0628, 0x0633, 0x0644, 0x064A, 0x064E, 0x0674,
                                                    0x06CC, 0xFE8E, 0xFE91})
    EXPECT_FALSE(RTL::IsNonJoining(c)) << std::hex << static_cast<int>(c);
}

}  // namespace
