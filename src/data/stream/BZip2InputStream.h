#pragma once
// A read-only stream that decompresses one bzip2 stream read from a source stream, in order.
// It pulls compressed bytes from the source in pieces of at most 1 MiB and decompresses straight
// into the caller's buffer for large reads; small reads (control values, short runs) go through a
// 64 KiB staging buffer so that they do not cost one decompressor call each.
//
// Reads return 0 once the bzip2 stream has ended; bytes after it in the source are not read. A
// source that ends before the bzip2 stream does is an EndOfStreamError, damaged data a
// DecompressorError; a read returns the bytes that came out before the failure, and the read
// after it raises the failure, so where a stream fails does not depend on the sizes of the reads.
// The stream owns its source. Used by one thread at a time.
//
// Decompressing ahead (the patch applier's blocks): the stream then decompresses on a thread of
// its own into a bounded queue of pieces (at most `maxPieces` filled pieces waiting, plus the one
// being filled and the one being read), and reads take the bytes from there. Reads see exactly
// what they would see otherwise: the same bytes, and a failure raised by the same read, since the
// queue records where in the output the failure happened and a read raises it only when it asks
// for bytes at that point and gets none before it. Only the stream's thread touches the source and the
// decompressor while it runs; the destructor stops the thread (it ends after the piece it is
// filling) and joins it. When no thread can be started the stream decompresses on the reading
// thread as usual.
#include <bzlib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "data/stream/ForwardReadStream.h"
#include "player/Mutex.h"

namespace OrvelHot {

class BZip2InputStream final : public ForwardReadStream {
 public:
  static constexpr std::size_t c_sourcePieceSize = 1 << 20;
  static constexpr std::size_t c_stageSize = 64 << 10;

  // How a stream decompresses ahead of its reader: pieces of `pieceSize` bytes, at most
  // `maxPieces` of them waiting. Both must be positive.
  struct ReadAhead {
    std::size_t pieceSize = 1 << 20;
    std::size_t maxPieces = 4;
  };

  // A null source is an ArgumentNullError ("source"); a source that cannot be read an
  // ArgumentError.
  explicit BZip2InputStream(std::unique_ptr<Stream> source);
  // The same, decompressing ahead on a thread of the stream. A piece size or queue length of 0
  // is an ArgumentOutOfRangeError.
  BZip2InputStream(std::unique_ptr<Stream> source, ReadAhead readAhead);
  ~BZip2InputStream() override;

  // True while a thread of the stream decompresses ahead.
  bool DecompressesAhead() const { return _ahead != nullptr; }
  // Whether a read would get its first bytes (or the end, or a failure) without waiting for the
  // stream's thread. Always true without one.
  bool ReadyToRead();

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;  // pieceSize long; the first `used` are filled
    std::size_t used = 0;
  };
  // The queue between the stream's thread and its reader.
  struct Ahead {
    ReadAhead settings;
    player::Mutex mutex;
    std::condition_variable filled;  // a piece or the end was queued
    std::condition_variable room;    // a piece was taken, or the stream is stopping
    std::deque<Piece> queue GUARDED_BY(mutex);
    std::vector<Piece> spare GUARDED_BY(mutex);  // pieces handed back for reuse
    bool ended GUARDED_BY(mutex) = false;        // the last piece is queued
    bool stopping GUARDED_BY(mutex) = false;
    std::exception_ptr failure GUARDED_BY(mutex);  // what ended the output early, after the queued bytes
    Piece current;                                 // reader side only
    std::size_t offset = 0;                        // reader side only
    std::thread thread;
  };

  void Start();
  // Decompresses into data[0, count) until it is full or the bzip2 stream ends.
  std::size_t Decompress(std::uint8_t* data, std::size_t count);
  // The decompressor loop; `produced` counts what came out, also when it throws.
  void Step(std::uint8_t* data, std::size_t count, std::size_t& produced);
  // Decompress for a stream that decompresses ahead: from the queue.
  std::size_t Take(std::uint8_t* data, std::size_t count);
  // The loop of the stream's thread.
  void Fill(Ahead& ahead);

  std::unique_ptr<Stream> _source;
  bz_stream _bz{};
  bool _initialised = false;
  bool _sourceEnded = false;
  bool _finished = false;
  std::exception_ptr _failure;  // without a thread: raised by the read after the bytes before it
  std::vector<std::uint8_t> _in;
  std::vector<std::uint8_t> _stage;
  std::size_t _stageBegin = 0;
  std::size_t _stageEnd = 0;
  std::unique_ptr<Ahead> _ahead;
};

}  // namespace OrvelHot
