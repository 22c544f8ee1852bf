// The patch maker's suffix index: every search must give the truly longest match of the new bytes
// in the old block, also where the sampled suffixes narrow the search (long runs of suffixes that
// share their first bytes) and where the needle is too short for the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/bsdiff/ByteCompare.h"
#include "data/bsdiff/MakerFixtures.h"
#include "data/bsdiff/SuffixIndex.h"

namespace OrvelHot {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// Bytes from a small alphabet: many suffixes share long prefixes, so the two-byte ranges hold far
// more suffixes than one sample step.
ByteVector FewLetters(std::size_t n, unsigned letters, unsigned seed) {
  std::mt19937 rng(seed);
  ByteVector out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>('a' + rng() % letters);
  return out;
}

ByteVector Text(const std::string& text) {
  return {text.begin(), text.end()};
}

std::size_t LongestMatch(const ByteVector& old, const ByteVector& nw, std::size_t at) {
  std::size_t best = 0;
  for (std::size_t s = 0; s < old.size(); ++s)
    best = std::max(
        best, FirstDifference(old.data() + s, nw.data() + at, std::min(old.size() - s, nw.size() - at)));
  return best;
}

TEST(SuffixIndex, FindsTheLongestMatchEverywhere) {
  ByteVector periodic(3000);
  for (std::size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<std::uint8_t>("abcab"[i % 5]);
  ByteVector periodicChanged = periodic;
  periodicChanged[1500] = 'z';
  const ByteVector letters = FewLetters(3000, 3, 1);
  struct Case {
    const char* name;
    ByteVector oldData;
    ByteVector newData;
  };
  const Case cases[] = {
      {"few letters against others", letters, FewLetters(1500, 3, 2)},
      {"few letters against a changed copy", letters, test::Scatter(letters, 0.02, 3)},
      {"periodic", periodic, periodicChanged},
      {"one byte repeated", ByteVector(2000, 'x'), ByteVector(300, 'x')},
      {"code-like", test::CodeLike(3000, 4), test::Scatter(test::CodeLike(3000, 4), 0.01, 5)},
      {"new bytes the old block lacks", Text("aaaabbbb"), Text("ccaabbbbbdd")},
      {"one old byte", Text("q"), Text("qqxq")},
      {"old block ends inside the match", Text("xyzabc"), Text("abcabc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SuffixIndex index(c.oldData);
    for (std::size_t at = 0; at < c.newData.size(); ++at) {
      std::int64_t pos = -1;
      const std::int64_t length = index.Find(c.newData, at, pos);
      ASSERT_EQ(length, static_cast<std::int64_t>(LongestMatch(c.oldData, c.newData, at))) << "at " << at;
      ASSERT_GE(pos, 0);
      ASSERT_LE(pos + length, static_cast<std::int64_t>(c.oldData.size()));
      ASSERT_TRUE(std::equal(c.newData.begin() + static_cast<std::ptrdiff_t>(at),
                             c.newData.begin() + static_cast<std::ptrdiff_t>(at) + length,
                             c.oldData.begin() + pos))
          << "at " << at;
    }
  }
}

TEST(SuffixIndex, EmptyBlocksAndPositionsPastTheEnd) {
  const SuffixIndex empty(ByteVector{});
  std::int64_t pos = -1;
  EXPECT_EQ(empty.Find(Text("abc"), 0, pos), 0);
  EXPECT_EQ(pos, 0);
  const SuffixIndex index(Text("abc"));
  EXPECT_EQ(index.Find(Text("abc"), 3, pos), 0);
  EXPECT_EQ(index.Find(ByteVector{}, 0, pos), 0);
}

}  // namespace
}  // namespace OrvelHot
