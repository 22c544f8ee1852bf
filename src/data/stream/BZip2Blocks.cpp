#include "data/stream/BZip2Blocks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace OrvelHot::bzip2 {

namespace {

constexpr int c_maxGroups = 6;
constexpr int c_maxAlphabet = 258;
constexpr int c_maxCodeLength = 20;
constexpr int c_groupSize = 50;
constexpr int c_maxSelectors = 18002;
constexpr int c_runA = 0;
constexpr int c_runB = 1;

// Reads bits most significant first; a read past the end marks the reader as out of bits and
// returns zeros, so a walk checks `Out()` where it matters instead of after every read.
class BitReader {
 public:
  BitReader(std::span<const std::uint8_t> data, std::uint64_t at) : _data(data), _at(at) {}

  std::uint32_t Read(int count) {
    const std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  // The next `count` (at most 32) bits without moving; bits past the end read as zeros.
  std::uint32_t Peek(int count) const {
    const std::uint64_t byte = _at >> 3;
    std::uint64_t window = 0;
    if (byte + 8 <= _data.size()) {
      std::memcpy(&window, _data.data() + byte, 8);
      if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    } else {
      for (std::uint64_t i = 0; i < 8; ++i)
        window = (window << 8) | (byte + i < _data.size() ? _data[byte + i] : 0);
    }
    window <<= (_at & 7);
    return static_cast<std::uint32_t>(window >> (64 - count));
  }
  void Skip(int count) { _at += static_cast<std::uint64_t>(count); }
  bool Out() const { return _at > std::uint64_t{_data.size()} * 8; }
  std::uint64_t At() const { return _at; }

 private:
  std::span<const std::uint8_t> _data;
  std::uint64_t _at;
};

// One coding table in canonical form: codes of each length follow the codes of the shorter
// lengths, in the order of their symbols.
struct Table {
  int minLength = 0;
  int maxLength = 0;
  // For each length, the codes of that length left-justified to 20 bits are below this bound.
  std::array<std::int64_t, c_maxCodeLength + 1> bound{};
  std::array<std::int64_t, c_maxCodeLength + 1> first{};  // the first code of each length
  std::array<int, c_maxCodeLength + 1> offset{};          // symbols with shorter codes
  std::array<std::uint16_t, c_maxAlphabet> symbols{};     // ordered by code

  void Build(const std::array<std::uint8_t, c_maxAlphabet>& lengths, int alphabet) {
    minLength = c_maxCodeLength;
    maxLength = 0;
    std::array<int, c_maxCodeLength + 2> count{};
    for (int s = 0; s < alphabet; ++s) {
      minLength = std::min<int>(minLength, lengths[s]);
      maxLength = std::max<int>(maxLength, lengths[s]);
      ++count[lengths[s]];
    }
    int placed = 0;
    for (int l = minLength; l <= maxLength; ++l) {
      offset[l] = placed;
      for (int s = 0; s < alphabet; ++s)
        if (lengths[s] == l) symbols[placed++] = static_cast<std::uint16_t>(s);
    }
    std::int64_t code = 0;
    for (int l = minLength; l <= maxLength; ++l) {
      first[l] = code;
      code += count[l];
      bound[l] = code << (c_maxCodeLength - l);
      code <<= 1;
    }
  }

  // The next symbol, or -1 when no code of up to 20 bits matches.
  int Decode(BitReader& bits) const {
    const std::int64_t peek = bits.Peek(c_maxCodeLength);
    for (int l = minLength; l <= maxLength; ++l) {
      if (peek < bound[l]) {
        bits.Skip(l);
        return symbols[static_cast<std::size_t>(offset[l] + (peek >> (c_maxCodeLength - l)) - first[l])];
      }
    }
    return -1;
  }
};

}  // namespace

int HeaderLevel(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 'B' || data[1] != 'Z' || data[2] != 'h' || data[3] < '1' || data[3] > '9')
    return 0;
  return data[3] - '0';
}

std::optional<std::uint64_t> BitsAt(std::span<const std::uint8_t> data, std::uint64_t at, int count) {
  if (at + static_cast<std::uint64_t>(count) > std::uint64_t{data.size()} * 8) return std::nullopt;
  std::uint64_t value = 0;
  BitReader bits(data, at);
  for (int left = count; left > 0;) {
    const int n = std::min(left, 32);
    value = (value << n) | bits.Read(n);
    left -= n;
  }
  return value;
}

BlockWalk FindBlockEnd(std::span<const std::uint8_t> data, std::uint64_t start, int level) {
  using Outcome = BlockWalk::Outcome;
  BitReader bits(data, start);
  const auto failed = [&] { return BlockWalk{bits.Out() ? Outcome::Truncated : Outcome::Damaged, 0}; };

  const std::uint64_t markerHigh = bits.Read(24);
  if ((markerHigh << 24 | bits.Read(24)) != c_blockMarker) return failed();
  bits.Skip(32 + 1);  // the block's CRC and the randomised flag
  const std::uint32_t origin = bits.Read(24);
  if (bits.Out()) return failed();
  if (origin > 10 + 100000u * static_cast<unsigned>(level)) return failed();

  // The bytes in use: 16 ranges of 16, each with a bit, then a bit per byte of the ranges in use.
  const std::uint32_t ranges = bits.Read(16);
  int inUse = 0;
  for (int r = 0; r < 16; ++r)
    if ((ranges >> (15 - r)) & 1) inUse += std::popcount(bits.Read(16));
  if (bits.Out() || inUse == 0) return failed();
  const int alphabet = inUse + 2;
  const int endOfBlock = inUse + 1;

  const int groups = static_cast<int>(bits.Read(3));
  if (groups < 2 || groups > c_maxGroups) return failed();
  int selectorCount = static_cast<int>(bits.Read(15));
  if (bits.Out() || selectorCount < 1) return failed();
  // Each selector is a move-to-front index in unary; selectors past the most a block can use
  // are read and dropped.
  std::vector<std::uint8_t> selectors(static_cast<std::size_t>(std::min(selectorCount, c_maxSelectors)));
  std::array<std::uint8_t, c_maxGroups> order{0, 1, 2, 3, 4, 5};
  for (int i = 0; i < selectorCount; ++i) {
    int j = 0;
    while (bits.Read(1) != 0) {
      if (bits.Out() || ++j >= groups) return failed();
    }
    if (bits.Out()) return failed();
    if (i < c_maxSelectors) {
      const std::uint8_t table = order[static_cast<std::size_t>(j)];
      std::copy_backward(order.begin(), order.begin() + j, order.begin() + j + 1);
      order[0] = table;
      selectors[static_cast<std::size_t>(i)] = table;
    }
  }
  selectorCount = std::min(selectorCount, c_maxSelectors);

  // Code lengths: a 5-bit start, then per symbol steps of +1 or -1, each length within 1..20.
  std::array<Table, c_maxGroups> tables;
  for (int t = 0; t < groups; ++t) {
    std::array<std::uint8_t, c_maxAlphabet> lengths{};
    int length = static_cast<int>(bits.Read(5));
    for (int s = 0; s < alphabet; ++s) {
      for (;;) {
        if (length < 1 || length > c_maxCodeLength || bits.Out()) return failed();
        if (bits.Read(1) == 0) break;
        length += bits.Read(1) == 0 ? 1 : -1;
      }
      lengths[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(length);
    }
    tables[static_cast<std::size_t>(t)].Build(lengths, alphabet);
  }

  // The symbols, in groups of 50 per selector: runs of the front byte (RUNA/RUNB digits of a
  // bijective base-2 count), single bytes, and the end of the block. The sorted block holds at
  // most the level's size in symbols.
  const std::int64_t capacity = 100000 * static_cast<std::int64_t>(level);
  std::int64_t length = 0;
  std::int64_t run = 0;
  std::int64_t weight = 1;
  int group = -1;
  int left = 0;
  for (;;) {
    if (left == 0) {
      if (++group >= selectorCount) return failed();
      left = c_groupSize;
    }
    --left;
    const int symbol = tables[selectors[static_cast<std::size_t>(group)]].Decode(bits);
    if (symbol < 0 || bits.Out()) return failed();
    if (symbol == c_runA || symbol == c_runB) {
      if (weight >= std::int64_t{2} << 20) return failed();
      run += weight * (symbol + 1);
      weight <<= 1;
      continue;
    }
    if (run > 0) {
      if (length + run > capacity) return failed();
      length += run;
      run = 0;
      weight = 1;
    }
    if (symbol == endOfBlock) break;
    if (length >= capacity) return failed();
    ++length;
  }
  if (origin >= length) return failed();
  return BlockWalk{Outcome::Ended, bits.At()};
}

std::vector<std::uint8_t> StandaloneBlock(std::span<const std::uint8_t> data, int level, std::uint64_t start,
                                          std::uint64_t end) {
  const std::uint64_t blockBits = end - start;
  const std::uint64_t totalBits = c_firstBlockBit + blockBits + 48 + 32;
  std::vector<std::uint8_t> out((totalBits + 7) / 8, 0);
  out[0] = 'B';
  out[1] = 'Z';
  out[2] = 'h';
  out[3] = static_cast<std::uint8_t>('0' + level);
  // The block's bits, a byte at a time from wherever they start in `data`.
  const std::uint64_t whole = blockBits / 8;
  const unsigned shift = static_cast<unsigned>(start & 7);
  const std::uint8_t* from = data.data() + (start >> 3);
  std::uint8_t* to = out.data() + 4;
  if (shift == 0) {
    std::copy(from, from + whole, to);
  } else {
    for (std::uint64_t i = 0; i < whole; ++i)
      to[i] = static_cast<std::uint8_t>((from[i] << shift) | (from[i + 1] >> (8 - shift)));
  }
  // The last partial byte, then the end marker and the CRC, bit by bit.
  std::uint64_t at = c_firstBlockBit + whole * 8;
  const auto put = [&](std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++at)
      if ((value >> i) & 1) out[at >> 3] |= static_cast<std::uint8_t>(0x80u >> (at & 7));
  };
  const int tail = static_cast<int>(blockBits % 8);
  if (tail > 0) put(*BitsAt(data, start + whole * 8, tail), tail);
  const std::uint64_t crc = *BitsAt(data, start + 48, 32);
  put(c_endMarker, 48);
  put(crc, 32);
  return out;
}

}  // namespace OrvelHot::bzip2
