#pragma once
// Applies BSDIFF40 binary patches: a 32-byte header (signature, compressed control length,
// compressed diff length, new size) followed by three bzip2 blocks. The control block is a list
// of (x, y, z) triples: add x diff bytes to old bytes, copy y extra bytes, move the old position
// by z. All integers are 64-bit sign-magnitude, least significant byte first.
//
// A patch is outside input. Every length, run and position is checked before use: a damaged or
// hostile patch raises one of the DataError subclasses and never reads or writes outside its
// buffers. Positions are 32-bit, so old and new blocks stay below 2 GiB; a run or seek that
// would leave that range is "Corrupt patch." rather than wrapping around.
//
// Memory: one or two work buffers of c_workSize per application (an old block in memory is read
// where it lies), and for the control block one decompressor and one batch of c_batchSize.
// ApplySequential adds a decompressor and a batch for each of the other two blocks. Apply instead
// decompresses each of those two blocks with up to BlockWorkers() threads, each holding one
// decompressor (about 3.6 MB at the largest bzip2 block size) and its compressed block, in pieces
// of c_workSize, with the queue and budget of ParallelBZip2InputStream's default settings (32
// pieces waiting in the bzip2 block being read, 16 MiB in the blocks after it). The new block is
// written to `output` in pieces of at most c_workSize and never held whole.
//
// Threads: Apply decompresses the bzip2 blocks of the diff and extra blocks on threads of their
// own, several at a time (ParallelBZip2InputStream), and reads them back in order on the calling
// thread, which adds and writes. Those threads touch only their own block streams and are always
// joined before Apply returns or throws. ApplySequential does the same work on the calling thread
// alone. Both give the same output and the same errors, raised on the calling thread.
//
// Stores: an output that lends its memory (Stream::WriteInPlace) is written with streaming stores
// on 16-byte aligned targets (x86-64: movntdq; arm64: stnp, two 16-byte lanes at a time), which
// bypass the cache; other outputs, and every target while UseStreamingStores(false) holds, get
// ordinary 16-byte stores. The bytes are the same either way.
//
// The class is stateless apart from that process-wide store switch; Apply may run on any thread,
// touching only the streams it is given. The search helpers serve the patch maker (BSDiffMaker)
// and are pure functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "data/stream/Stream.h"

namespace OrvelHot {

class BSDiffPatch {
 public:
  // "BSDIFF40" read as a 64-bit little-endian value.
  static constexpr std::int64_t c_fileSignature = 3473478480300364610;
  static constexpr int c_headerSize = 32;
  // Bounds every read and write of Apply.
  static constexpr int c_bufferSize = 1048576;
  // The piece Apply decompresses, adds and writes at a time: small enough that the piece stays in
  // the core's cache between those steps, large enough that each step costs one call.
  static constexpr int c_workSize = 128 << 10;
  // At most this many threads decompress each patch block.
  static constexpr std::size_t c_maxBlockWorkers = 4;
  // The control block, and for ApplySequential every block, is decompressed this much at a time:
  // decompressors on one thread then take turns seldom, each on caches warm with its own tables.
  static constexpr std::size_t c_batchSize = std::size_t{4} << 20;
  // The output is asked to make room ahead of the bytes written: at first up to c_firstRoom,
  // later up to c_roomFactor times what it holds, and never past the header's new size, which the
  // steps end on (each a power of c_roomFactor below it): an in-memory output of the hybrid data
  // (64 MiB) is copied only while it holds at most a sixteenth of it.
  static constexpr std::int64_t c_firstRoom = std::int64_t{1} << 20;
  static constexpr std::int64_t c_roomFactor = 16;

  // Returns a new readable, seekable stream over the whole patch, positioned at its start.
  using PatchStreamOpener = std::function<std::unique_ptr<Stream>()>;

  // Applies the patch to `input` (the old block: its length is read and its position set) and
  // writes the new block to `output` in order. `openPatchStream` is called four times, once for
  // the header and once per block. Errors:
  //  - null `input`/`output` or an empty `openPatchStream`: ArgumentNullError naming it;
  //  - a patch stream that is null or cannot be read: ArgumentError "Patch stream must be
  //    readable."; one that cannot seek: "Patch stream must be seekable." (both "openPatchStream");
  //  - wrong signature, negative header length, a run past the new size or out of the 32-bit
  //    position range: InvalidOperationError "Corrupt patch.";
  //  - a run that starts before the start of the old block or, with bytes to add, past its end:
  //    ArgumentOutOfRangeError;
  //  - a patch that ends early: EndOfStreamError; damaged bzip2 data: DecompressorError; also
  //    when the damage lies after the last byte the patch needed, up to the block's end marker.
  // Output written before an error stays in `output`. A new size of 0 writes nothing.
  static void Apply(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output);
  // Apply on the calling thread alone: the three blocks are decompressed a batch at a time as
  // the application needs them.
  static void ApplySequential(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output);
  // Threads per patch block in Apply: one fewer than the cores, at least 1, at most
  // c_maxBlockWorkers.
  static std::size_t BlockWorkers();

  // Streaming stores for in-place output (on by default). Off, every byte goes through the
  // portable store loop: for a machine whose memory gains nothing from them, and for tests that
  // compare both paths. Any thread; applications already running may see the change mid-way.
  static void UseStreamingStores(bool on);
  static bool StreamingStores();

  // For a suffix array `I` of `oldData` (start positions of its suffixes in sorted order),
  // binary-searches I[start..end] for the suffix that best matches newData from `newOffset`.
  // Sets `pos` to the position of the match in `oldData` and returns its length; of two equal
  // candidates the one at `end` wins. Needs 0 <= start <= end < I.size().
  static int Search(std::span<const std::int32_t> I, std::span<const std::uint8_t> oldData,
                    std::span<const std::uint8_t> newData, int newOffset, int start, int end, int& pos);

  // The 64-bit sign-magnitude value in buf[offset, offset + 8): bytes least significant first,
  // the top bit of the last byte is the sign.
  static std::int64_t ReadInt64(std::span<const std::uint8_t> buf, int offset);

  // Reads exactly `count` bytes; a stream that ends first is an EndOfStreamError.
  static std::vector<std::uint8_t> ReadExactly(Stream* stream, int count);
  static void ReadExactly(Stream* stream, std::vector<std::uint8_t>* buffer, int offset, int count);

  // The difference (left byte - right byte) at the first unequal pair from the two offsets, or
  // 0 when all bytes that both sides have are equal.
  static int CompareBytes(std::span<const std::uint8_t> left, int leftOffset,
                          std::span<const std::uint8_t> right, int rightOffset);
  // The number of equal bytes from the two offsets before the first difference or the end of
  // either side.
  static int MatchLength(std::span<const std::uint8_t> oldData, int oldOffset,
                         std::span<const std::uint8_t> newData, int newOffset);

 private:
  static void Run(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output, bool parallel);
};

}  // namespace OrvelHot
