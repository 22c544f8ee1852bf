/*
 * Checks MD5 text made from strings, byte vectors and files against the same known vectors, so the
 * three routes must agree. Further tests cover the hex form, the reuse of the hasher between
 * calls, and files that cannot be read.
 */
#include "data/util/MD5Helper.h"

#include <gtest/gtest.h>

#include <system_error>

#include "data/util/TestFiles.h"

namespace {

// Published MD5 test vectors (RFC 1321, appendix A.5), in our upper-case text form.
struct Vector {
  const char* input;
  const char* md5;
};
// The 80-digit input is longer than one 64-byte MD5 block, so it also exercises hashing across
// blocks.
constexpr Vector kVectors[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(MD5HelperTest, Bytes2StringWritesTwoUpperCaseDigitsPerByte) {
  // 0x0A must give 0A: dropping the leading zero would shorten the text and make it ambiguous.
  EXPECT_EQ(MD5Helper::Bytes2String(std::vector<std::uint8_t>{0x0A, 0xFF}), "0AFF");
  EXPECT_EQ(MD5Helper::Bytes2String(std::vector<std::uint8_t>{0x00, 0x10, 0xAB, 0xCD, 0xEF, 0x09}),
            "0010ABCDEF09");
  EXPECT_EQ(MD5Helper::Bytes2String({}), "");
}

TEST(MD5HelperTest, KnownVectorsThroughBytesAndStrings) {
  for (const Vector& v : kVectors) {
    std::string input = v.input;
    EXPECT_EQ(MD5Helper::String2MD5(input), v.md5) << input;
    EXPECT_EQ(MD5Helper::Bytes2MD5(testfiles::Bytes(input)), v.md5) << input;
  }
}

TEST(MD5HelperTest, SharedHasherStartsFreshEachCall) {
  // A hasher left with state from an earlier call would change the second result.
  std::string first = MD5Helper::String2MD5("abc");
  // The result is ignored; the call is here to leave something behind in the hasher.
  MD5Helper::String2MD5("something else entirely");
  EXPECT_EQ(MD5Helper::String2MD5("abc"), first);
}

TEST(MD5HelperTest, File2MD5HashesTheWholeFile) {
  testfiles::TempDir dir;
  for (const Vector& v : kVectors) {
    // The path is the same in every round, so each write has to replace the previous content.
    std::string path = dir.File("vector");
    testfiles::Write(path, v.input);
    EXPECT_EQ(MD5Helper::File2MD5(path), v.md5) << v.input;
  }
  // Larger than one read piece, and not a multiple of it.
  std::string big(200'000 + 7, '\0');
  // i * 131 repeats every 256 bytes; the shifted term changes every 512, so neighbouring stretches
  // differ and a piece read twice or in the wrong place changes the hash.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) ^ (i >> 9));
  std::string path = dir.File("big");
  testfiles::Write(path, big);
  EXPECT_EQ(MD5Helper::File2MD5(path), MD5Helper::String2MD5(big));
}

TEST(MD5HelperTest, File2MD5ThrowsForMissingFileOrFolder) {
  testfiles::TempDir dir;
  EXPECT_THROW(MD5Helper::File2MD5(dir.File("missing")), std::system_error);
  std::filesystem::create_directory(dir.File("folder"));
  // On Linux a folder can be opened for reading and fails at the first read, so an error check on
  // opening alone would not be enough.
  EXPECT_THROW(MD5Helper::File2MD5(dir.File("folder")), std::system_error);
}

}  // namespace
