// Line conversion: inputs in logical order, expected outputs in visual order as code units.
// Letters: b beh U+0628, a alef U+0627, m meem U+0645, n noon U+0646. Shaped on their own,
// "bab" is U+FE8F U+FE8E U+FE91 and "mn" is U+FEE6 U+FEE3 (visual order).
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "rtl/RTL.h"

namespace {

using RTLService::RTL;
using NumberFormat = RTL::NumberFormat;

constexpr std::u16string_view kBab = u"\u0628\u0627\u0628";
constexpr std::u16string_view kBabShaped = u"\uFE8F\uFE8E\uFE91";
constexpr std::u16string_view kMn = u"\u0645\u0646";
constexpr std::u16string_view kMnShaped = u"\uFEE6\uFEE3";

std::u16string Cat(std::initializer_list<std::u16string_view> parts) {
  std::u16string s;
  for (std::u16string_view p : parts) s += p;
  return s;
}

struct ConvertCase {
  const char* name;
  std::u16string input;
  NumberFormat format;
  bool isLTRContext;
  std::u16string expected;
};

class ConvertTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, GivesVisualOrder) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(RTL::Convert(std::u16string_view(c.input), c.format, c.isLTRContext), c.expected);
}

std::string CaseName(const testing::TestParamInfo<ConvertCase>& info) {
  return info.param.name;
}

constexpr auto kCtx = NumberFormat::Context;
constexpr bool kRTL = false;
constexpr bool kLTR = true;

INSTANTIATE_TEST_SUITE_P(
    RightToLeftParagraph, ConvertTest,
    testing::Values(
        ConvertCase{"TwoArabicWords", Cat({kBab, u" ", kMn}), kCtx, kRTL, Cat({kMnShaped, u" ", kBabShaped})},
        ConvertCase{"LatinWordBetween", Cat({kBab, u" abc ", kMn}), kCtx, kRTL,
                    Cat({kMnShaped, u" abc ", kBabShaped})},
        ConvertCase{"TwoLatinWordsKeepTheirOrder", Cat({kBab, u" abc def ", kMn}), kCtx, kRTL,
                    Cat({kMnShaped, u" abc def ", kBabShaped})},
        ConvertCase{"LatinAfterArabic", Cat({kBab, u" abc"}), kCtx, kRTL, Cat({u"abc ", kBabShaped})},
        ConvertCase{"BracketedLatinWord", Cat({kBab, u" (abc) ", kMn}), kCtx, kRTL,
                    Cat({kMnShaped, u" (abc) ", kBabShaped})},
        ConvertCase{"BracketedArabicWordMirrored", Cat({u"(", kBab, u")"}), kCtx, kRTL,
                    Cat({u"(", kBabShaped, u")"})},
        ConvertCase{"QuotedArabicWordMirrored", Cat({u"\u00AB", kBab, u"\u00BB"}), kCtx, kRTL,
                    Cat({u"\u00AB", kBabShaped, u"\u00BB"})},
        // Inside a right-to-left sentence the brackets of a right-to-left word stay as shaped; only
        // a word with no right-to-left word after it gets them mirrored.
        ConvertCase{"BracketedArabicWordInSentence", Cat({kMn, u" (", kBab, u") ", kMn}), kCtx, kRTL,
                    Cat({kMnShaped, u" )", kBabShaped, u"( ", kMnShaped})},
        ConvertCase{"TrailingPeriodAtVisualStart", Cat({kBab, u"."}), kCtx, kRTL, Cat({u".", kBabShaped})},
        ConvertCase{"TrailingPeriodInSentence", Cat({kMn, u" ", kBab, u"."}), kCtx, kRTL,
                    Cat({u".", kBabShaped, u" ", kMnShaped})},
        // A Latin run inside an Arabic word keeps its reading order.
        ConvertCase{"LatinInsideArabicWord", u"\u0628abc", kCtx, kRTL, u"abc\uFE91"},
        // An Arabic-Indic digit inside a Latin run belongs to the run.
        ConvertCase{"ArabicDigitInsideLatinRun", u"x\u0661y", kCtx, kRTL, u"x\u0661y"},
        // A word of punctuation before a right-to-left word goes with the right-to-left words.
        ConvertCase{"PunctuationWordJoinsArabic", Cat({u"abc - ", kBab}), kCtx, kRTL,
                    Cat({kBabShaped, u" - abc"})},
        // Words that start with punctuation are looked past: the second dash also goes with the
        // Arabic word.
        ConvertCase{"PunctuationWordsLookedPast", Cat({u"abc - - ", kBab}), kCtx, kRTL,
                    Cat({kBabShaped, u" - - abc"})},
        // Leading punctuation of a Latin word moves to its end when an Arabic number follows ...
        ConvertCase{"LeadingPunctuationMovesBeforeNumber", u"abc! \u0663", kCtx, kRTL, u"\u0663 !abc"},
        // ... and stays when an Arabic word follows.
        ConvertCase{"LeadingPunctuationStaysBeforeWord", Cat({u"abc! ", kBab}), kCtx, kRTL,
                    Cat({kBabShaped, u" abc!"})}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LeftToRightContext, ConvertTest,
    testing::Values(ConvertCase{"ArabicWordsInLatinSentence", Cat({u"abc ", kBab, u" ", kMn, u" def"}), kCtx,
                                kLTR, Cat({u"abc ", kMnShaped, u" ", kBabShaped, u" def"})},
                    ConvertCase{"BracketedArabicWord", Cat({u"see (", kBab, u") now"}), kCtx, kLTR,
                                Cat({u"see (", kBabShaped, u") now"})},
                    ConvertCase{"ArabicNumberInLatinSentence", u"abc 12 def", NumberFormat::Arabic, kLTR,
                                u"abc \u0661\u0662 def"},
                    ConvertCase{"PunctuationWordStaysLatin", Cat({u"abc - ", kBab}), kCtx, kLTR,
                                Cat({u"abc - ", kBabShaped})},
                    // Leading punctuation of an Arabic word moves to its end when a Latin number
                    // follows, and stays when a Latin word follows.
                    ConvertCase{"LeadingPunctuationMovesBeforeNumber", Cat({kBab, u"! 5"}), kCtx, kLTR,
                                Cat({kBabShaped, u"! 5"})},
                    ConvertCase{"LeadingPunctuationStaysBeforeWord", Cat({kBab, u"! abc"}), kCtx, kLTR,
                                Cat({u"!", kBabShaped, u" abc"})}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    NumbersAndFormulas, ConvertTest,
    testing::Values(ConvertCase{"ArabicDigitsInReadingOrder", Cat({kBab, u" 12 ", kMn}), NumberFormat::Arabic,
                                kRTL, Cat({kMnShaped, u" \u0661\u0662 ", kBabShaped})},
                    ConvertCase{"FarsiDigits", Cat({kBab, u" 456 ", kMn}), NumberFormat::Farsi, kRTL,
                                Cat({kMnShaped, u" \u06F4\u06F5\u06F6 ", kBabShaped})},
                    ConvertCase{"EnglishDigitsFromArabicIndic", Cat({kBab, u" \u0661\u0662 ", kMn}),
                                NumberFormat::English, kRTL, Cat({kMnShaped, u" 12 ", kBabShaped})},
                    ConvertCase{"ContextKeepsLatinDigits", Cat({kBab, u" 12 ", kMn}), kCtx, kRTL,
                                Cat({kMnShaped, u" 12 ", kBabShaped})},
                    ConvertCase{"ContextKeepsArabicIndicDigits", Cat({kBab, u" \u0661\u0662 ", kMn}), kCtx,
                                kRTL, Cat({kMnShaped, u" \u0661\u0662 ", kBabShaped})},
                    ConvertCase{"FormulaAlone", u"1+2", kCtx, kRTL, u"1+2"},
                    ConvertCase{"FormulaWithArabicDigits", Cat({kBab, u" 1+2 ", kMn}), NumberFormat::Arabic,
                                kRTL, Cat({kMnShaped, u" \u0661+\u0662 ", kBabShaped})},
                    ConvertCase{"FormulaWithEnglishDigits", Cat({kBab, u" 1+2 ", kMn}), NumberFormat::English,
                                kRTL, Cat({kMnShaped, u" 1+2 ", kBabShaped})},
                    ConvertCase{"FormulaWithLatinOperand", u"x+1", kCtx, kRTL, u"x+1"},
                    ConvertCase{"NoFormulaWithArabicOperand", u"1+\u0628", kCtx, kRTL, u"\uFE8F+1"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    NameOfGod, ConvertTest,
    testing::Values(ConvertCase{"AlefLamLamHeh", u"\u0627\u0644\u0644\u0647", kCtx, kRTL, u"\uFDF2"},
                    ConvertCase{"LamLamHeh", u"\u0644\u0644\u0647", kCtx, kRTL, u"\uFDF2"},
                    ConvertCase{"LamLamTehMarbuta", u"\u0644\u0644\u0629", kCtx, kRTL, u"\uFDF2"},
                    ConvertCase{"AlefHamzaLamLamHeh", u"\u0623\u0644\u0644\u0647", kCtx, kRTL, u"\uFDF2"},
                    ConvertCase{"InSentence", u"\u0628 \u0627\u0644\u0644\u0647", kCtx, kRTL,
                                u"\uFDF2 \uFE8F"},
                    ConvertCase{"LongerWordUnchanged", u"\u0627\u0644\u0644\u0647\u0645", kCtx, kRTL,
                                u"\uFEE2\uFEEC\uFEE0\uFEDF\uFE8D"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    LinesAndSpaces, ConvertTest,
    testing::Values(
        ConvertCase{"CrLfAndLf", Cat({kBab, u"\r\n", kMn, u"\nabc"}), kCtx, kRTL,
                    Cat({kBabShaped, u"\n", kMnShaped, u"\nabc"})},
        ConvertCase{"TrailingLineBreakKept", Cat({kBab, u"\n"}), kCtx, kRTL, Cat({kBabShaped, u"\n"})},
        ConvertCase{"EachLineStartsAfresh", u"\u0644\u0627\n\u0628\u0628-", kCtx, kRTL,
                    u"\uFEFB\n-\uFE90\uFE91"},
        ConvertCase{"EmptyLines", u"\r\n\r\n", kCtx, kRTL, u"\n\n"},
        ConvertCase{"LoneCarriageReturnStaysInLine", u"\r", kCtx, kRTL, u"\r"},
        // A leading space joins as a word of its own; the extra space it leaves at the
        // end is cut because the line does not end with a space.
        ConvertCase{"LeadingSpaceTrailingCut", Cat({u" ", kBab}), kCtx, kRTL, Cat({kBabShaped, u" "})},
        ConvertCase{"TrailingSpaceKept", Cat({kBab, u" "}), kCtx, kRTL, Cat({u"  ", kBabShaped})},
        ConvertCase{"TrailingSpaceKeptLeftToRight", u"abc ", kCtx, kLTR, u"abc  "},
        // The empty word between two spaces stands as a space of its own.
        ConvertCase{"DoubleSpace", Cat({kBab, u"  ", kMn}), kCtx, kRTL, Cat({kMnShaped, u"   ", kBabShaped})},
        ConvertCase{"LamAlefAlone", u"\u0644\u0627", kCtx, kRTL, u"\uFEFB"},
        ConvertCase{"LamAlefAfterBeh", u"\u0628\u0644\u0627", kCtx, kRTL, u"\uFEFC\uFE91"},
        ConvertCase{"Empty", u"", kCtx, kRTL, u""}),
    CaseName);

TEST(ConvertNullTest, NullTextGivesEmptyAndKeepsSettings) {
  EXPECT_EQ(RTL::Convert(std::nullopt, NumberFormat::Farsi, true), u"");
  EXPECT_EQ(RTL::CurrentNumberFormat(), NumberFormat::Farsi);
  EXPECT_TRUE(RTL::CurrentIsLTRContext());
  EXPECT_EQ(RTL::Convert(std::optional<std::u16string>(), NumberFormat::English, false), u"");
  EXPECT_EQ(RTL::CurrentNumberFormat(), NumberFormat::English);
  EXPECT_FALSE(RTL::CurrentIsLTRContext());
}

TEST(ConvertNullTest, OptionalTextIsConverted) {
  const std::optional<std::u16string> text = Cat({kBab, u" ", kMn});
  EXPECT_EQ(RTL::Convert(text, kCtx, false), Cat({kMnShaped, u" ", kBabShaped}));
}

TEST(ConvertUtf8Test, ConvertsUtf8Text) {
  // "bab mn" in UTF-8; U+FEE6 U+FEE3 U+0020 U+FE8F U+FE8E U+FE91 back.
  EXPECT_EQ(RTL::ConvertUtf8("\xD8\xA8\xD8\xA7\xD8\xA8 \xD9\x85\xD9\x86", kCtx, false),
            "\xEF\xBB\xA6\xEF\xBB\xA3 \xEF\xBA\x8F\xEF\xBA\x8E\xEF\xBA\x91");
  EXPECT_EQ(RTL::ConvertUtf8("12", NumberFormat::Arabic, false), "\xD9\xA1\xD9\xA2");
}

TEST(ConvertUtf8Test, BadUtf8GivesEmpty) {
  EXPECT_EQ(RTL::ConvertUtf8("abc\xFF", kCtx, false), "");
  EXPECT_EQ(RTL::ConvertUtf8("\xD8", kCtx, false), "");
}

TEST(ConvertTest, SurrogatePairsSurvive) {
  // A character outside the basic plane in a Latin word and in an Arabic word keeps its two
  // halves in order.
  EXPECT_EQ(RTL::Convert(std::u16string_view(u"a\U0001F600b"), kCtx, false), u"a\U0001F600b");
  EXPECT_EQ(RTL::Convert(std::u16string_view(u"\u0628\U0001F600"), kCtx, false), u"\U0001F600\uFE91");
}

TEST(ConvertTest, RepeatedCallsGiveTheSameResult) {
  // Scratch buffers are reused from call to call; a long text in between must not leak into
  // a short one.
  const std::u16string line = Cat({kBab, u" abc ", kMn});
  const std::u16string first = RTL::Convert(std::u16string_view(line), kCtx, false);
  std::u16string longText;
  for (int i = 0; i < 5000; ++i) longText += Cat({kBab, u" (x) 12 "});
  EXPECT_FALSE(RTL::Convert(std::u16string_view(longText), NumberFormat::Arabic, true).empty());
  EXPECT_EQ(RTL::Convert(std::u16string_view(line), kCtx, false), first);
}

}  // namespace
