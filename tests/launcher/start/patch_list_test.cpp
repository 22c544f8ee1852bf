// The patch-list parser: line splitting, the target prefix, field rules and which line is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/start/PatchList.h"

using namespace OrvelHybrid;

namespace {

// Checks the patch-list functions on texts built in memory, without a launcher or a CDN. The first
// tests fix the building blocks: splitting into lines and fields, the prefix for a local version,
// the number parser and the form of a hash. The later ones run Choose over whole lists, where
// these rules act together. The local version is kOld with kOldLength, and a line applies only if
// it begins with exactly these two.
const std::string kOld = "0123456789ABCDEF0123456789ABCDEF";
const std::string kPatch = "FEDCBA9876543210FEDCBA9876543210";
// Has the form of a valid hash, so a line with it is passed over because it names another version,
// not because it is malformed.
const std::string kOther = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
// The test lines write this length as the text "4096"; the two must be changed together.
constexpr std::int32_t kOldLength = 4096;

// Takes length and size as text, so that a case can write values that are not numbers.
std::string Line(const std::string& old, const std::string& length, const std::string& md5,
                 const std::string& size) {
  return old + "@-@" + length + "@-@" + md5 + "@-@" + size;
}

TEST(PatchListTest, LinesSplitAtAnyMixOfLineFeedsAndCarriageReturnsAndDropEmptyOnes) {
  // The results are views into the text passed in, so that text must outlive them. Mixed breaks
  // such as "\n\r" leave empty pieces between them, and these are dropped.
  const std::vector<std::string_view> lines = PatchList::Lines("a\r\nb\n\rc\r\rd\n\n\ne\r\n");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(PatchList::Lines("").empty());
  EXPECT_TRUE(PatchList::Lines("\r\n\n\r").empty());
  EXPECT_EQ(PatchList::Lines("only"), (std::vector<std::string_view>{"only"}));
}

TEST(PatchListTest, FieldsKeepEmptyOnesAndTheRestOfTheLine) {
  // Three separators make four fields, two of them empty. Further down, "@-" alone does not
  // separate, so "a@-b" stays one field.
  EXPECT_EQ(PatchList::Fields("a@-@@-@c@-@"), (std::vector<std::string_view>{"a", "", "c", ""}));
  EXPECT_EQ(PatchList::Fields("no separator"), (std::vector<std::string_view>{"no separator"}));
  EXPECT_EQ(PatchList::Fields("a@-b@-@c"), (std::vector<std::string_view>{"a@-b", "c"}));
  // The prefix ends with a separator, which keeps 4096 from matching a line that says 40961.
  EXPECT_EQ(PatchList::TargetPrefix(kOld, kOldLength), kOld + "@-@4096@-@");
}

// Spaces around the number and a leading sign are allowed; spaces inside it are not. Both ends of
// the 32-bit range are accepted, and one past the upper end gives no value instead of wrapping.
TEST(PatchListTest, ParseInt32TakesDecimalIntegersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"1", 1},
      {"  77 ", 77},
      {"+5", 5},
      {"-3", -3},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PatchList::ParseInt32(c.text), c.value) << '"' << c.text << '"';
}

TEST(PatchListTest, MD5TextIsThirtyTwoUpperCaseHexDigits) {
  EXPECT_TRUE(PatchList::IsMD5Text(kOld));
  EXPECT_FALSE(PatchList::IsMD5Text("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(PatchList::IsMD5Text(kOld.substr(1)));
  EXPECT_FALSE(PatchList::IsMD5Text(kOld + "0"));
  // Exactly 32 characters, 24 of "../" and 8 of "etc/pass", so the length is right and only the
  // characters can refuse it.
  EXPECT_FALSE(PatchList::IsMD5Text("../../../../../../../../etc/pass"));
  EXPECT_FALSE(PatchList::IsMD5Text(""));
}

// The first line with the right prefix decides alone. If its size or patch hash is unusable, no
// patch applies, even when a later line for the same version is good. The size 4294967297 is 2^32
// + 1 and would turn into 1 if it were cut to 32 bits.
TEST(PatchListTest, ChoiceFollowsTheFirstLineForTheLocalVersion) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::int32_t> length;  // none: no patch applies
    std::string md5 = kPatch;
  } cases[] = {
      {"one line", Line(kOld, "4096", kPatch, "300"), 300},
      {"extra fields ignored", Line(kOld, "4096", kPatch, "300") + "@-@x@-@y", 300},
      {"among others, CR only",
       Line(kOther, "1", kOther, "9") + "\r" + Line(kOld, "4096", kPatch, "12") + "\r", 12},
      {"two lines, first counts",
       Line(kOld, "4096", kPatch, "300") + "\n" + Line(kOld, "4096", kOther, "400"), 300},
      {"two lines, first broken counts",
       Line(kOld, "4096", kPatch, "0") + "\n" + Line(kOld, "4096", kPatch, "400"), std::nullopt},
      {"empty list", "", std::nullopt},
      {"only line breaks", "\n\r\n", std::nullopt},
      {"hash matches, other length", Line(kOld, "4097", kPatch, "300"), std::nullopt},
      {"length is a prefix of the line's", Line(kOld, "40961", kPatch, "300"), std::nullopt},
      {"other version", Line(kOther, "4096", kPatch, "300"), std::nullopt},
      {"lower-case version", Line("0123456789abcdef0123456789abcdef", "4096", kPatch, "300"), std::nullopt},
      {"line does not start with the prefix", " " + Line(kOld, "4096", kPatch, "300"), std::nullopt},
      {"fourth field zero", Line(kOld, "4096", kPatch, "0"), std::nullopt},
      {"fourth field negative", Line(kOld, "4096", kPatch, "-5"), std::nullopt},
      {"fourth field not a number", Line(kOld, "4096", kPatch, "many"), std::nullopt},
      {"fourth field past 32 bits", Line(kOld, "4096", kPatch, "4294967297"), std::nullopt},
      {"three fields", kOld + "@-@4096@-@" + kPatch, std::nullopt},
      {"patch md5 empty", Line(kOld, "4096", "", "300"), std::nullopt},
      {"patch md5 not hexadecimal", Line(kOld, "4096", "../h", "300"), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PatchChoice> choice = PatchList::Choose(c.content, kOld, kOldLength);
    // Ends the test when only one side has a value, so c.length can be read below whenever there
    // is a choice.
    ASSERT_EQ(choice.has_value(), c.length.has_value()) << c.name;
    if (choice) {
      EXPECT_EQ(choice->patchLength, *c.length) << c.name;
      EXPECT_EQ(choice->patchHashOut, c.md5) << c.name;
    }
  }
}

TEST(PatchListTest, LocalVersionThatIsNoMD5TextNeverTakesAPatch) {
  // A prefix built from such a version could match, but its text must never reach a URL.
  const std::string bad = "../m";
  // The same bad version is used in the line and as the local version, so the prefixes agree and
  // only the form of the hash can refuse it.
  EXPECT_FALSE(PatchList::Choose(Line(bad, "4096", kPatch, "300"), bad, kOldLength).has_value());
  EXPECT_FALSE(PatchList::Choose(Line("", "4096", kPatch, "300"), "", kOldLength).has_value());
}

}  // namespace
