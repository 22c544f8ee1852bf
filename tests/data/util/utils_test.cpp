/*
 * Checks the Utils helpers for file digests and copies, saved byte arrays, version numbers, typed
 * reads from std::any lists and swaps. Tests that touch the disk work in a testfiles::TempDir of
 * their own, and the parsing and comparing rules are held in tables of cases. Where a failure is
 * expected in the log, a DebugLog and a player::LogCapture must both be alive during the call.
 * Failures are reported in different ways, by nullopt, a code, a default or an exception, and the
 * tests pin down which.
 */
#include "data/util/Utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <system_error>

#include "data/util/Logger.h"
#include "data/util/MD5Helper.h"
#include "data/util/TestFiles.h"
#include "player/EngineLog.h"

namespace {

using OrvelHot::Utils;
using testfiles::Bytes;

// Turns the diagnostic log on for one test, so the failures that Utils logs can be seen.
class DebugLog {
 public:
  DebugLog() : _was(Logger::DEBUG) { Logger::DEBUG = true; }
  // Puts back the former value instead of false, so a flag that was already on stays on. It also
  // runs when a failed ASSERT leaves the test early.
  ~DebugLog() { Logger::DEBUG = _was; }

 private:
  bool _was;
};

TEST(UtilsTest, GetMd5MatchesMD5HelperAndIsNoneOnFailure) {
  testfiles::TempDir dir;
  std::string path = dir.File("data");
  testfiles::Write(path, "hybrid data");
  EXPECT_EQ(Utils::GetMd5(path), MD5Helper::String2MD5("hybrid data"));
  EXPECT_EQ(Utils::GetMd5(dir.File("missing")), std::nullopt);
}

// The encoding covers the 16 raw digest bytes, not their hex text: 16 bytes make 22 characters
// plus two "=" of padding, 24 in total.
TEST(UtilsTest, GetMd5AsBase64IsStandardBase64OfTheDigest) {
  // MD5("") = D41D8CD98F00B204E9800998ECF8427E; MD5("abc") = 900150983CD24FB0D6963F7D28E17F72.
  EXPECT_EQ(Utils::GetMd5AsBase64({}), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(Utils::GetMd5AsBase64(Bytes("abc")), "kAFQmDzST7DWlj99KOF/cg==");
}

TEST(UtilsTest, CopyFileOverwritesTheTarget) {
  testfiles::TempDir dir;
  testfiles::Write(dir.File("a"), "new content");
  // The old content is longer than the new, so a copy that failed to truncate would leave a
  // visible tail.
  testfiles::Write(dir.File("b"), "a much longer old content that must go");
  EXPECT_EQ(Utils::CopyFile(dir.File("a"), dir.File("b")), 1);
  EXPECT_EQ(testfiles::Read(dir.File("b")), "new content");
  EXPECT_EQ(Utils::CopyFile(dir.File("a"), dir.File("c")), 1);
  EXPECT_EQ(testfiles::Read(dir.File("c")), "new content");
}

TEST(UtilsTest, CopyFileFailuresGiveMinus12AndAreLogged) {
  testfiles::TempDir dir;
  DebugLog debug;
  player::LogCapture log;
  testfiles::Write(dir.File("target"), "keep me");
  // The target already exists here, so a copy that emptied it before finding the source missing
  // would lose "keep me".
  EXPECT_EQ(Utils::CopyFile(dir.File("missing"), dir.File("target")), -12);
  EXPECT_TRUE(log.Contains(dir.File("missing"))) << "the failure text names the file";
  EXPECT_EQ(testfiles::Read(dir.File("target")), "keep me") << "a failed copy leaves the target alone";

  // Copying a file onto itself would truncate it before reading; it is refused instead.
  testfiles::Write(dir.File("self"), "self content");
  EXPECT_EQ(Utils::CopyFile(dir.File("self"), dir.File("self")), -12);
  EXPECT_EQ(testfiles::Read(dir.File("self")), "self content");

  // Missing folders in the target path are not created; the copy fails with the same code as for a
  // missing source.
  EXPECT_EQ(Utils::CopyFile(dir.File("self"), dir.File("no/such/folder/x")), -12);
}

TEST(UtilsTest, SaveByteArrayCreatesOrTruncates) {
  testfiles::TempDir dir;
  std::string path = dir.File("saved");
  testfiles::Write(path, "previous longer content");
  std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xFE, 0xFF};
  Utils::SaveByteArray(bytes, path);
  // The explicit length is needed because the literal starts with a zero byte; without it the
  // string would be empty.
  EXPECT_EQ(testfiles::Read(path), std::string("\x00\x01\xFE\xFF", 4));

  // An empty array still truncates the file to 0 bytes, unlike the null pointer below, which
  // leaves the disk alone.
  Utils::SaveByteArray(std::vector<std::uint8_t>{}, path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  // A null array does nothing at all, not even create the file.
  Utils::SaveByteArray(static_cast<const std::vector<std::uint8_t>*>(nullptr), dir.File("never"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("never")));

  // An unopenable path throws here, whereas CopyFile reports it by its return value.
  EXPECT_THROW(Utils::SaveByteArray(bytes, dir.File("no/such/folder/x")), std::system_error);
}

TEST(UtilsTest, IsSame) {
  struct Case {
    std::vector<std::uint8_t> a, b;
    bool same;
  };
  // A prefix is tried on both sides, since a comparison bounded by one array's length would pass
  // in one order and fail in the other.
  const Case cases[] = {
      {{}, {}, true},
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 2}, false},
      {{1, 2}, {1, 2, 3}, false},
      {{1, 2, 3}, {1, 2, 4}, false},
      {{0}, {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utils::IsSame(c.a, c.b), c.same) << c.a.size() << " vs " << c.b.size();
}

TEST(UtilsTest, GetVersionSegments) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> segments;
  };
  // Whitespace around a segment, one sign and leading zeros are accepted. Empty segments, a space
  // inside a number or after its sign, hex digits and values outside int are refused: 2147483648
  // is one above the maximum. One bad segment refuses the whole text.
  const Case cases[] = {
      {"1.10.3", std::vector<int>{1, 10, 3}},
      {"2", std::vector<int>{2}},
      {" 3 . 4 ", std::vector<int>{3, 4}},
      {"\t1.+2.-3\n", std::vector<int>{1, 2, -3}},
      {"007.0", std::vector<int>{7, 0}},
      {"2147483647.-2147483648",
       std::vector<int>{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}},
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {"1.a", std::nullopt},
      {"3.4.", std::nullopt},
      {".1", std::nullopt},
      {"1.2147483648", std::nullopt},
      {"1.+-2", std::nullopt},
      {"1.- 2", std::nullopt},
      {"1.2 3", std::nullopt},
      {"1.0x10", std::nullopt},
      {" ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::GetVersionSegments(c.text), c.segments) << '"' << c.text << '"';
    EXPECT_EQ(Utils::IsVersion(c.text), c.segments.has_value()) << '"' << c.text << '"';
  }
}

TEST(UtilsTest, IsLargerOrEqual) {
  struct Case {
    const char* v1;
    const char* v2;
    bool larger_or_equal;
  };
  // Segments compare as numbers, so 1.10 is above 1.9. The comparison stops at the shorter
  // version: 1.2 and 1.2.5 are each larger or equal to the other. An unreadable text on either
  // side gives false.
  const Case cases[] = {
      {"1.0", "1.0", true},      {"1.0", "1.1", false},  {"1.1", "1.0", true},   {"1.10", "1.9", true},
      {"1.9", "1.10", false},    {"1.2", "1.2.5", true}, {"1.2.5", "1.2", true}, {"2", "1.99.99", true},
      {"4.0.83", "4.0.9", true}, {"-1", "0", false},     {"1.1", "", false},     {"", "1.1", false},
      {"1.x", "1.0", false},     {"1.0", "1..0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::IsLargerOrEqual(c.v1, c.v2), c.larger_or_equal) << c.v1 << " >= " << c.v2;
  }
}

TEST(UtilsTest, IsLargerOrEqualLogsAnUnreadableVersionAsException) {
  DebugLog debug;
  player::LogCapture log;
  EXPECT_FALSE(Utils::IsLargerOrEqual("1.1", "1.x"));
  auto lines = log.Lines();
  // A failed count must stop the test, because lines[0] is read next.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, player::LogLevel::Exception);
  EXPECT_NE(lines[0].second.find("1.x"), std::string::npos) << lines[0].second;
}

TEST(UtilsTest, Fetch) {
  std::vector<std::any> args = {42, std::string("text"), 2.5f};
  EXPECT_EQ(Utils::Fetch<int>(&args, 0, -1), 42);
  EXPECT_EQ(Utils::Fetch<std::string>(args, 1, ""), "text");
  EXPECT_EQ(Utils::Fetch<float>(args, 2, 0.0f), 2.5f);
  // Defaults: no array, or an index at or past the end.
  EXPECT_EQ(Utils::Fetch<int>(nullptr, 0, 7), 7);
  // A null array is noticed before the index is looked at, so -1 gives the default here but throws
  // when there is an array.
  EXPECT_EQ(Utils::Fetch<int>(nullptr, -1, 7), 7);
  EXPECT_EQ(Utils::Fetch<int>(args, 3, 7), 7);
  EXPECT_EQ(Utils::Fetch<int>(std::vector<std::any>{}, 0, 7), 7);
  // Errors: a negative index into an array, an element of another type.
  EXPECT_THROW(Utils::Fetch<int>(args, -1, 7), std::out_of_range);
  EXPECT_THROW(Utils::Fetch<int>(args, 1, 7), std::bad_any_cast);
  // std::any_cast needs the exact stored type; the int 42 is not converted to long.
  EXPECT_THROW(Utils::Fetch<long>(args, 0, 7), std::bad_any_cast);
}

TEST(UtilsTest, SwapBothForms) {
  std::string a = "left";
  std::string b = "right";
  Utils::Swap(a, b);
  EXPECT_EQ(a, "right");
  EXPECT_EQ(b, "left");

  std::vector<int> list = {1, 2, 3, 4};
  Utils::Swap(list, 0, 3);
  EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1}));
  Utils::Swap(list, 2, 2);
  EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1}));
  int array[] = {5, 6, 7};
  Utils::Swap<int>(array, 0, 2);
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(array[2], 5);
  // Index 4 equals the size, so it is the first one out of range. Index 0 is valid, and its
  // element must still be in place after the throw.
  EXPECT_THROW(Utils::Swap(list, 0, 4), std::out_of_range);
  EXPECT_THROW(Utils::Swap(list, -1, 0), std::out_of_range);
  EXPECT_EQ(list, (std::vector<int>{4, 2, 3, 1})) << "a failed swap changes nothing";
}

}  // namespace
