#pragma once
// The block structure of a bzip2 stream, read without decompressing it: where each block starts
// and ends, to the bit, so that blocks can be decompressed apart (ParallelBZip2InputStream).
//
// A bzip2 stream is a 4-byte header ("BZh" and the block size digit '1'..'9') followed by blocks
// that are not aligned to bytes: each starts with a 48-bit block marker and its 32-bit CRC, and
// its Huffman-coded symbols end with an end-of-block symbol. The stream ends with a 48-bit end
// marker, the 32-bit combined CRC of its blocks, and zero bits up to a byte. Bits are read most
// significant first.
//
// FindBlockEnd walks a block's tables and symbols with the same checks a decompressor makes
// before it undoes the block sort, and stops after the end-of-block symbol: where the next
// marker must start. It reads nothing past the bytes it is given.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace OrvelHot::bzip2 {

constexpr std::uint64_t c_blockMarker = 0x314159265359;
constexpr std::uint64_t c_endMarker = 0x177245385090;
constexpr std::uint64_t c_firstBlockBit = 32;

// The block size digit 1..9 of a stream that starts with a bzip2 header, or 0.
int HeaderLevel(std::span<const std::uint8_t> data);

// The `count` (at most 57) bits from bit `at` as a number; nullopt when they pass the end.
std::optional<std::uint64_t> BitsAt(std::span<const std::uint8_t> data, std::uint64_t at, int count);

// How a walk over one block ended.
struct BlockWalk {
  enum class Outcome {
    Ended,      // `end` is the bit after the end-of-block symbol
    Truncated,  // the bytes ended first: more may complete the block
    Damaged,    // the block breaks a rule of the format
  };
  Outcome outcome = Outcome::Damaged;
  std::uint64_t end = 0;
};

// Walks the block whose marker starts at bit `start` in a stream of block size digit `level`.
BlockWalk FindBlockEnd(std::span<const std::uint8_t> data, std::uint64_t start, int level);

// A whole bzip2 stream of block size digit `level` that holds only the block in bits
// [start, end) of `data`: header, the block's bits moved to a byte boundary, end marker and, as
// the combined CRC of a single block, the block's own CRC.
std::vector<std::uint8_t> StandaloneBlock(std::span<const std::uint8_t> data, int level, std::uint64_t start,
                                          std::uint64_t end);

// The CRC combined over the blocks so far, advanced by one more block's CRC.
constexpr std::uint32_t CombineCrc(std::uint32_t combined, std::uint32_t blockCrc) {
  return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

}  // namespace OrvelHot::bzip2
