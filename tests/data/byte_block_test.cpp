// Blocks and their raw bytes: an output grown in pieces keeps every byte, and handing it on (from
// the stream that collected it, into a block) never copies it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "data/ByteBlock.h"
#include "data/RawBytes.h"
#include "data/stream/MemoryStream.h"

using namespace OrvelHybrid;

namespace {

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

TEST(RawBytesTest, GrowsInPiecesKeepingEveryByteAndMovesWithoutCopying) {
  RawBytes raw;
  Bytes expected;
  std::set<const std::uint8_t*> places;
  for (int piece = 0; piece < 2000; ++piece) {
    const Bytes bytes = Pattern(1000 + static_cast<std::size_t>(piece % 7), static_cast<std::uint8_t>(piece));
    raw.Append(bytes);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    places.insert(raw.data());
  }
  ASSERT_EQ(raw.size(), expected.size());
  EXPECT_EQ(Bytes(raw.begin(), raw.end()), expected);
  // The room at least doubles when it runs out: 2 MB in 2000 pieces moves a few dozen times at
  // most, never once per piece.
  EXPECT_LE(places.size(), 40u);

  // Shrinking keeps the front; growing again adds room without touching it.
  raw.Resize(10);
  raw.Resize(20);
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 10, expected.begin()));

  const std::uint8_t* before = raw.data();
  RawBytes moved(std::move(raw));
  EXPECT_EQ(moved.data(), before);
  EXPECT_EQ(moved.size(), 20u);
  EXPECT_TRUE(raw.empty());
  EXPECT_EQ(raw.data(), nullptr);
  raw = std::move(moved);
  EXPECT_EQ(raw.data(), before);
  EXPECT_EQ(moved.capacity(), 0u);
}

TEST(RawBytesTest, ReservedRoomIsUsableWithoutMovingTheBytes) {
  // Large enough for the pages to be brought in ahead of the writes.
  constexpr std::size_t kSize = std::size_t{40} << 20;
  RawBytes raw;
  raw.Reserve(kSize);
  const std::uint8_t* room = raw.data();
  raw.MakeResident(kSize);
  EXPECT_EQ(raw.size(), 0u);
  raw.Resize(kSize);
  EXPECT_EQ(raw.data(), room);
  std::memset(raw.data(), 0x5A, kSize);
  EXPECT_EQ(raw.data()[kSize - 1], 0x5A);
}

TEST(ByteBlockTest, HoldsEitherFormWithoutCopyingIt) {
  Bytes vector = Pattern(300, 1);
  const std::uint8_t* vectorBytes = vector.data();
  const ByteBlock fromVector = MakeBlock(std::move(vector));
  EXPECT_EQ(fromVector->data(), vectorBytes);
  EXPECT_EQ(*fromVector, Pattern(300, 1));

  RawBytes raw;
  raw.Append(Pattern(300, 2));
  const std::uint8_t* rawBytes = raw.data();
  const ByteBlock fromRaw = MakeBlock(std::move(raw));
  EXPECT_EQ(fromRaw->data(), rawBytes);
  EXPECT_EQ(fromRaw->ToBytes(), Pattern(300, 2));
  EXPECT_FALSE(*fromRaw == Pattern(300, 1));
  EXPECT_FALSE(*fromRaw == Pattern(299, 2));

  EXPECT_TRUE(MakeBlock({})->empty());
  EXPECT_TRUE(MakeBlock(RawBytes())->empty());
}

TEST(ByteBlockTest, AStreamHandsItsOutputToABlockWithoutCopyingIt) {
  OrvelHot::MemoryStream stream;
  stream.Reserve(1000);
  const std::span<std::uint8_t> place = stream.WriteInPlace(1000);
  const Bytes expected = Pattern(1000, 3);
  std::memcpy(place.data(), expected.data(), expected.size());
  const std::uint8_t* written = stream.Data().data();

  const ByteBlock block = MakeBlock(stream.Release());
  EXPECT_EQ(block->data(), written);
  EXPECT_EQ(*block, expected);
  EXPECT_EQ(stream.Length(), 0);

  // A block read back through a stream is read where it lies.
  OrvelHot::MemoryStream reader(block);
  EXPECT_EQ(reader.Data().data(), written);
  EXPECT_FALSE(reader.CanWrite());
  EXPECT_THROW(OrvelHot::MemoryStream{ByteBlock{}}, OrvelHot::ArgumentNullError);
}

}  // namespace
