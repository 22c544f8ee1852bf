// The walk over a bzip2 stream's blocks: on streams the library compressed, at several block
// sizes and contents, it finds every block and the end marker, and each block cut out as a stream
// of its own decompresses to its part of the original; cut and damaged blocks are told apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/bsdiff/PatchTestWriter.h"
#include "data/stream/BZip2Blocks.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/MemoryStream.h"

namespace OrvelHot {
namespace {

using test::ByteVector;
using test::Noise;
using Outcome = bzip2::BlockWalk::Outcome;

// Sparse changes in zeros, as in a diff block: long runs that one block expands a lot.
ByteVector Sparse(std::size_t size) {
  ByteVector bytes(size, 0);
  for (std::size_t i = 0; i < size; i += 331) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

ByteVector Decompress(const ByteVector& stream) {
  BZip2InputStream unzip(std::make_unique<MemoryStream>(stream, false));
  ByteVector out;
  ByteVector buffer(1 << 16);
  for (;;) {
    const std::size_t n = unzip.Read(buffer, 0, buffer.size());
    if (n == 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

struct Walked {
  std::vector<std::uint64_t> starts;
  std::uint64_t endMarker = 0;
};

// Walks every block of an intact stream; fails the test on anything else.
Walked WalkAll(const ByteVector& stream) {
  Walked walked;
  const int level = bzip2::HeaderLevel(stream);
  std::uint64_t at = bzip2::c_firstBlockBit;
  while (bzip2::BitsAt(stream, at, 48) == bzip2::c_blockMarker) {
    walked.starts.push_back(at);
    const bzip2::BlockWalk walk = bzip2::FindBlockEnd(stream, at, level);
    EXPECT_EQ(walk.outcome, Outcome::Ended);
    if (walk.outcome != Outcome::Ended) return walked;
    at = walk.end;
  }
  EXPECT_EQ(bzip2::BitsAt(stream, at, 48), bzip2::c_endMarker);
  walked.endMarker = at;
  return walked;
}

TEST(BZip2Blocks, FindsEveryBlockAndEachDecompressesAloneToItsPart) {
  struct Case {
    const char* name;
    ByteVector plain;
    int level;
    std::size_t minBlocks;
  };
  const Case cases[] = {
      {"noise, 100 kB blocks", Noise(450000, 1), 1, 5},
      {"noise, 900 kB blocks", Noise(2000000, 2), 9, 3},
      {"sparse runs", Sparse(std::size_t{8} << 20), 1, 2},
      {"one byte", ByteVector{42}, 5, 1},
      {"text-like",
       [] {
         ByteVector text;
         for (int i = 0; text.size() < 700000; ++i)
           for (char c : std::to_string(i * 2654435761u % 100000) + " word ")
             text.push_back(static_cast<std::uint8_t>(c));
         return text;
       }(),
       2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector stream = test::Bzip2(c.plain, c.level);
    ASSERT_EQ(bzip2::HeaderLevel(stream), c.level);
    const Walked walked = WalkAll(stream);
    ASSERT_GE(walked.starts.size(), c.minBlocks);
    // The end marker, the combined CRC and the padding close the stream.
    EXPECT_EQ((walked.endMarker + 48 + 32 + 7) / 8, stream.size());
    ByteVector joined;
    std::uint32_t combined = 0;
    for (std::size_t i = 0; i < walked.starts.size(); ++i) {
      const std::uint64_t end = i + 1 < walked.starts.size() ? walked.starts[i + 1] : walked.endMarker;
      const ByteVector alone = Decompress(bzip2::StandaloneBlock(stream, c.level, walked.starts[i], end));
      joined.insert(joined.end(), alone.begin(), alone.end());
      combined = bzip2::CombineCrc(
          combined, static_cast<std::uint32_t>(*bzip2::BitsAt(stream, walked.starts[i] + 48, 32)));
    }
    EXPECT_TRUE(joined == c.plain) << joined.size() << " vs " << c.plain.size();
    EXPECT_EQ(combined, *bzip2::BitsAt(stream, walked.endMarker + 48, 32));
  }
}

TEST(BZip2Blocks, TellsCutBlocksFromDamagedOnes) {
  const ByteVector stream = test::Bzip2(Noise(250000, 3), 1);
  const Walked walked = WalkAll(stream);
  ASSERT_GE(walked.starts.size(), 3u);
  const std::uint64_t second = walked.starts[1];
  const std::uint64_t third = walked.starts[2];

  // Cut anywhere inside the block, its header included: more bytes may still complete it.
  for (const std::uint64_t cutBit : {second + 40, second + 200, (second + third) / 2, third - 1}) {
    SCOPED_TRACE(cutBit);
    const ByteVector cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cutBit / 8));
    EXPECT_EQ(bzip2::FindBlockEnd(cut, second, 1).outcome, Outcome::Truncated);
  }
  // Not a block marker; a marker-like pattern inside a block; a table out of the format's range.
  EXPECT_EQ(bzip2::FindBlockEnd(stream, second + 1, 1).outcome, Outcome::Damaged);
  ByteVector damaged = stream;
  // The byte-aligned marker 0x314159265359 written into the middle of the second block.
  const std::size_t middle = static_cast<std::size_t>((second + third) / 16);
  const std::uint8_t marker[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
  std::copy(std::begin(marker), std::end(marker), damaged.begin() + static_cast<std::ptrdiff_t>(middle));
  const bzip2::BlockWalk fromFake = bzip2::FindBlockEnd(damaged, std::uint64_t{middle} * 8, 1);
  EXPECT_NE(fromFake.outcome, Outcome::Ended);
  // The map of byte ranges in use (after marker, CRC, flag and origin pointer), zeroed: no byte
  // in use.
  ByteVector noBytes = stream;
  for (std::uint64_t bit = second + 48 + 32 + 1 + 24; bit < second + 48 + 32 + 1 + 24 + 16; ++bit)
    noBytes[bit / 8] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
  EXPECT_EQ(bzip2::FindBlockEnd(noBytes, second, 1).outcome, Outcome::Damaged);
  // An origin pointer past the largest block of the level.
  ByteVector farOrigin = stream;
  for (std::uint64_t bit = second + 48 + 32 + 1; bit < second + 48 + 32 + 1 + 24; ++bit)
    farOrigin[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
  EXPECT_EQ(bzip2::FindBlockEnd(farOrigin, second, 1).outcome, Outcome::Damaged);
}

TEST(BZip2Blocks, ReadsHeadersAndBits) {
  EXPECT_EQ(bzip2::HeaderLevel(ByteVector{'B', 'Z', 'h', '9'}), 9);
  EXPECT_EQ(bzip2::HeaderLevel(ByteVector{'B', 'Z', 'h', '0'}), 0);
  EXPECT_EQ(bzip2::HeaderLevel(ByteVector{'B', 'Z', '0', '9'}), 0);
  EXPECT_EQ(bzip2::HeaderLevel(ByteVector{'B', 'Z', 'h'}), 0);
  const ByteVector bytes{0xF0, 0x0F, 0xAA};
  EXPECT_EQ(bzip2::BitsAt(bytes, 4, 8), 0x00u);
  EXPECT_EQ(bzip2::BitsAt(bytes, 0, 24), 0xF00FAAu);
  EXPECT_EQ(bzip2::BitsAt(bytes, 12, 12), 0xFAAu);
  EXPECT_EQ(bzip2::BitsAt(bytes, 13, 12), std::nullopt);
  EXPECT_EQ(bzip2::CombineCrc(0x80000001u, 0x2u), 0x1u);
}

}  // namespace
}  // namespace OrvelHot
