#pragma once
// A read-only stream that decompresses one bzip2 stream with the blocks decompressed at the same
// time on threads of the stream, and reads them back in order.
//
// The blocks of a bzip2 stream are independent once their bounds are known to the bit. A worker
// claims the next block, walks its tables and symbols to find where it ends (BZip2Blocks), so
// that the next block can be claimed at once, then decompresses the block as a stream of its own
// into pieces queued for the reader. The walk makes the same checks as the decompressor, so the
// bounds are the ones the decompressor itself would meet, never a marker-like pattern inside a
// block.
//
// Memory: one decompressor and one copy of its compressed block per worker, the pieces waiting
// in the block being read (`readerPieces`), and at most `aheadBytes` waiting in blocks after it
// (a block may decompress to tens of MB; its worker waits when that budget is spent). A source
// that does not lie in memory is read as the blocks need it and kept.
//
// Reads give the same bytes and the same failures, at the same point, as BZip2InputStream over
// the same source: a block that fails, a marker that is missing or a combined CRC that does not
// match stops the workers, and the stream goes on from there with one decompressor over the
// whole stream, which skips the bytes already read and raises the failure where it lies. So does
// a source that is not a bzip2 stream, and a stream when no thread can be started. Since that
// decompressor withholds the 64 KiB granule a failure falls in, bytes go out only up to the last
// granule boundary below the end of what the workers have made, until the stream has ended well.
// Used by one reading thread at a time; the destructor stops and joins the workers.
#include <bzlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "data/RawBytes.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/ForwardReadStream.h"
#include "player/Mutex.h"

namespace OrvelHot {

class ParallelBZip2InputStream final : public ForwardReadStream {
 public:
  // The defaults are the patch applier's: a bzip2 block of a diff decompresses to about 13 MB,
  // so 16 MiB lets the blocks after the one being read get well ahead.
  struct Settings {
    std::size_t workers = 4;
    std::size_t pieceSize = 128 << 10;
    std::size_t readerPieces = 32;                   // pieces that may wait in the block being read
    std::size_t aheadBytes = std::size_t{16} << 20;  // bytes that may wait in the blocks after it
  };

  // A null source is an ArgumentNullError ("source"), one that cannot be read an ArgumentError;
  // a setting of 0 is an ArgumentOutOfRangeError.
  ParallelBZip2InputStream(std::unique_ptr<Stream> source, Settings settings);
  ~ParallelBZip2InputStream() override;

  // True while blocks are decompressed on the stream's threads; false once the stream has gone on
  // with a single decompressor.
  bool DecompressesInParallel() const { return _fallback == nullptr; }

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;  // pieceSize long; the first `used` are filled
    std::size_t used = 0;
  };
  struct Block {
    std::deque<Piece> pieces;
    std::size_t heldAhead = 0;  // of the pieces, bytes counted against aheadBytes
    std::uint32_t crc = 0;
    bool done = false;
    bool failed = false;
  };
  // How far the walk over the stream has come.
  enum class Split { Open, Walking, Ended, Broken };

  struct WalkResult {
    std::vector<std::uint8_t> standalone;  // the block as a stream of its own; empty when it failed
    std::uint32_t crc = 0;
    Split next = Split::Broken;
    std::uint64_t nextStart = 0;  // with Open
    std::uint32_t storedCrc = 0;  // with Ended
  };

  void Work();
  // Walks the block whose marker starts at bit `start`. Runs on the one worker that walks, which
  // alone reads the source.
  WalkResult Walk(std::uint64_t start);
  std::span<const std::uint8_t> Compressed() const;
  // Reads the source until the first `bytes` compressed bytes are at hand, or it ends.
  void Have(std::uint64_t bytes);
  void Decompress(std::size_t index, const std::vector<std::uint8_t>& standalone);
  // Waits for room for one more piece of block `index` and hands a spare one, if any, to `piece`;
  // false when the stream stops.
  bool Acquire(std::size_t index, Piece& piece);
  void StopWorkers();
  // Goes on with one decompressor over the whole stream, past the bytes already read.
  void FallBack();

  std::unique_ptr<Stream> _source;
  Settings _settings;
  int _level = 0;
  std::span<const std::uint8_t> _view;  // the source's bytes from its position, when in memory
  bool _inMemory = false;
  OrvelHybrid::RawBytes _held;  // otherwise the bytes read from it so far
  bool _sourceEnded = false;

  player::Mutex _mutex;
  std::condition_variable _changed;  // a block, a piece or a split state arrived
  std::condition_variable _room;     // a piece was taken, the reader moved on, or the stream stops
  std::deque<Block> _blocks GUARDED_BY(_mutex);
  std::size_t _firstBlock GUARDED_BY(_mutex) = 0;  // the index of _blocks.front()
  std::size_t _nextIndex GUARDED_BY(_mutex) = 0;
  Split _split GUARDED_BY(_mutex) = Split::Open;
  std::uint64_t _nextStart GUARDED_BY(_mutex) = 0;
  std::uint32_t _storedCrc GUARDED_BY(_mutex) = 0;
  std::size_t _aheadHeld GUARDED_BY(_mutex) = 0;
  std::vector<Piece> _spare GUARDED_BY(_mutex);
  bool _stopping GUARDED_BY(_mutex) = false;
  std::vector<std::thread> _workers;

  // Reader side only: pieces taken from the blocks in order, the bytes of them that have gone
  // out (_delivered) and come in (_takenEnd), as offsets in the output, and pieces read through.
  std::deque<Piece> _taken;
  std::size_t _offset = 0;  // into _taken.front()
  std::uint64_t _takenEnd = 0;
  std::vector<Piece> _read;
  std::uint32_t _combinedCrc = 0;
  std::uint64_t _delivered = 0;
  bool _finished = false;
  std::unique_ptr<BZip2InputStream> _fallback;
};

}  // namespace OrvelHot
