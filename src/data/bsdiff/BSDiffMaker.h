#pragma once
// Makes BSDIFF40 patches that BSDiffPatch::Apply turns from the old block into the new one; used
// by the content tool to publish patches between data versions.
//
// The maker sorts the suffixes of the old block once (SuffixIndex), then walks the new block
// looking for the longest match of each position in the old one. Regions that the current
// alignment already explains (a match no better than the bytes that agree at the current offset)
// are skipped in one step; a clearly better match elsewhere closes the current step. Each step's
// match is extended forwards and backwards while more than half of its bytes agree: the agreeing
// stretch becomes diff bytes (mostly zeros, which compress well), the rest extra bytes. Scattered
// small changes therefore cost a few bytes each after compression.
//
// The walk goes in slices of the new block, which the calling thread and helpers on the shared
// worker pool take one at a time, all searching the one suffix index. Each slice starts a fresh
// walk with the old position at 0, and its last step returns the old position to 0, so that the
// slices' steps join into one patch; only a match that crosses a slice's end is cut in two.
// Whoever finishes the slice next in line compresses the finished slices in order, so the patch
// does not depend on how many threads took part or which finished first.
//
// Memory: the suffix index (4 bytes per old byte), three bzip2 compressors and the compressed
// blocks, plus the steps of at most c_slicesAhead slices scanned but not yet compressed (about one
// slice size each); the blocks themselves are not copied. Stateless; any thread, also a worker of
// the pool (the calling thread scans slices itself, so it never waits on helpers that did not
// start).
#include <cstdint>
#include <span>
#include <vector>

#include "data/stream/Stream.h"

namespace OrvelHot {

class BSDiffMaker {
 public:
  // Positions in a patch are 32-bit: both blocks must be smaller than this.
  static constexpr std::uint64_t c_maxBlockSize = std::uint64_t{1} << 31;
  // New bytes per slice: many slices per core for an even share, few enough that the cut matches
  // cost nothing measurable.
  static constexpr std::size_t c_sliceSize = std::size_t{256} << 10;
  // Slices that may be scanned ahead of the one next in line to be compressed: bounds the memory
  // their steps take while one slow slice holds up the line.
  static constexpr std::size_t c_slicesAhead = 16;

  struct Options {
    std::size_t sliceSize = c_sliceSize;
    // Helper tasks on the shared worker pool besides the calling thread; by default one per
    // usable core besides the calling thread's, as far as the pool has threads.
    unsigned helpers = c_poolHelpers;
  };
  static constexpr unsigned c_poolHelpers = ~0u;

  // The patch from `oldData` to `newData`. A block of 2 GiB or more is an ArgumentError naming
  // "oldData" or "newData"; a slice size of 0 an ArgumentOutOfRangeError ("sliceSize").
  static std::vector<std::uint8_t> Make(std::span<const std::uint8_t> oldData,
                                        std::span<const std::uint8_t> newData);
  static std::vector<std::uint8_t> Make(std::span<const std::uint8_t> oldData,
                                        std::span<const std::uint8_t> newData, const Options& options);
  // The same, written to `output`.
  static void Make(std::span<const std::uint8_t> oldData, std::span<const std::uint8_t> newData,
                   Stream& output);
  static void Make(std::span<const std::uint8_t> oldData, std::span<const std::uint8_t> newData,
                   Stream& output, const Options& options);
};

}  // namespace OrvelHot
