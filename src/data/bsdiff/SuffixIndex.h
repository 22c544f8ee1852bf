#pragma once
// The sorted suffixes of a patch's old block, and the search for the longest match of new bytes
// in it: the patch maker's view of the old block.
//
// Beside the suffix array it keeps where the suffixes sharing each first byte and each first two
// bytes lie in it, so that a search starts from those few instead of the whole array. Both are
// counted in one pass over the old block (suffixes sharing a prefix lie side by side in sorted
// order), not read back from the array, whose order jumps all over the old block.
//
// A search is a binary search whose every step reads the array and then the old block at the
// place the array names: two cache misses in a row. So the index also keeps the first eight bytes
// of every c_sampleStep-th suffix in a plain array of their own, searched first with one miss per
// step, which leaves a stretch of at most c_sampleStep suffixes for the two-miss steps. The
// answers are exactly those of the search without it.
//
// Memory: 4 bytes per old byte (the suffix array), 8 bytes per c_sampleStep old bytes (the
// samples) and 514 KiB of bounds. The old block is not copied and must outlive the index. Built on one
// thread; afterwards read-only, so any number of threads may search it at once.
#include <cstdint>
#include <span>
#include <vector>

namespace OrvelHot {

class SuffixIndex {
 public:
  static constexpr std::size_t c_sampleStep = 64;

  // Sorts the suffixes of `old` (smaller than 2 GiB); InvalidOperationError when sorting fails.
  explicit SuffixIndex(std::span<const std::uint8_t> old);

  // The length of the longest match of newData from `at` in the old block, and in `pos` an old
  // position where it lies (0 when nothing matches). `at` at or past the end of newData gives 0.
  std::int64_t Find(std::span<const std::uint8_t> newData, std::size_t at, std::int64_t& pos) const;

 private:
  // Orders the old suffix at `s`, from byte `depth`, against needle[depth, depth + window): <0,
  // 0 or >0. A suffix that ends first is smaller; only the window is compared.
  int Compare(std::int32_t s, std::size_t depth, const std::uint8_t* needle, std::size_t window) const;
  // Narrows [lo, hi] by the samples to a stretch that still holds both ends of the suffixes that
  // agree with the needle's first `window` bytes (at least 8).
  void Narrow(const std::uint8_t* needle, std::int32_t& lo, std::int32_t& hi) const;

  std::span<const std::uint8_t> _old;
  std::vector<std::int32_t> _sa;
  // First and last index in _sa of the suffixes starting with a byte, or with two bytes
  // (first * 256 + second); -1 for a prefix no suffix has.
  std::vector<std::int32_t> _first1, _last1, _first2, _last2;
  // The first eight bytes (big-endian, zeros past the block's end) of the suffixes at _sa[0],
  // _sa[c_sampleStep], _sa[2 * c_sampleStep], ...: in sorted order themselves.
  std::vector<std::uint64_t> _samples;
};

}  // namespace OrvelHot
