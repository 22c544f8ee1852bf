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
#include <bzlib.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "data/stream/ForwardReadStream.h"

namespace OrvelHot {

class BZip2InputStream final : public ForwardReadStream {
 public:
  static constexpr std::size_t c_sourcePieceSize = 1 << 20;
  static constexpr std::size_t c_stageSize = 64 << 10;

  // A null source is an ArgumentNullError ("source"); a source that cannot be read an
  // ArgumentError.
  explicit BZip2InputStream(std::unique_ptr<Stream> source);
  ~BZip2InputStream() override;

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;

 private:
  void Start();
  // Decompresses into data[0, count) until it is full or the bzip2 stream ends.
  std::size_t Decompress(std::uint8_t* data, std::size_t count);
  // The decompressor loop; `produced` counts what came out, also when it throws.
  void Step(std::uint8_t* data, std::size_t count, std::size_t& produced);

  std::unique_ptr<Stream> _source;
  bz_stream _bz{};
  bool _initialised = false;
  bool _sourceEnded = false;
  bool _finished = false;
  std::exception_ptr _failure;  // raised by the read after the bytes before it
  std::vector<std::uint8_t> _in;
  std::vector<std::uint8_t> _stage;
  std::size_t _stageBegin = 0;
  std::size_t _stageEnd = 0;
};

}  // namespace OrvelHot
