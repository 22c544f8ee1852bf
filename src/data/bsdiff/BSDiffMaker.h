#pragma once
// Makes BSDIFF40 patches that BSDiffPatch::Apply turns from the old block into the new one; used
// by the content tool to publish patches between data versions.
//
// The maker sorts the suffixes of the old block, then walks the new block looking for the
// longest match of each position in the old one. Regions that the current alignment already
// explains (a match no better than the bytes that agree at the current offset) are skipped in
// one step; a clearly better match elsewhere closes the current step. Each step's match is
// extended forwards and backwards while more than half of its bytes agree: the agreeing stretch
// becomes diff bytes (mostly zeros, which compress well), the rest extra bytes. Scattered small
// changes therefore cost a few bytes each after compression.
//
// Memory: the old block's suffix array (4 bytes per old byte) plus three bzip2 compressors and
// the compressed blocks; the new block is not copied. Stateless; any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "data/stream/Stream.h"

namespace OrvelHot {

class BSDiffMaker {
 public:
  // Positions in a patch are 32-bit: both blocks must be smaller than this.
  static constexpr std::uint64_t c_maxBlockSize = std::uint64_t{1} << 31;

  // The patch from `oldData` to `newData`. A block of 2 GiB or more is an ArgumentError naming
  // "oldData" or "newData".
  static std::vector<std::uint8_t> Make(std::span<const std::uint8_t> oldData,
                                        std::span<const std::uint8_t> newData);
  // The same, written to `output`.
  static void Make(std::span<const std::uint8_t> oldData, std::span<const std::uint8_t> newData,
                   Stream& output);
};

}  // namespace OrvelHot
