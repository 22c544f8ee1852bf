#pragma once
// A read-only stream that decompresses one bzip2 stream read from a source stream, in order.
// It pulls compressed bytes from the source in pieces of at most 1 MiB and decompresses in
// granules of 64 KiB of output: whole granules straight into the caller's buffer for large reads,
// others (control values, short runs) through a 64 KiB staging buffer, so that small reads do not
// cost one decompressor call each.
//
// Reads return 0 once the bzip2 stream has ended; bytes after it in the source are not read. A
// source that ends before the bzip2 stream does is an EndOfStreamError, after every byte that
// came out; damaged data is a DecompressorError at the start of the granule it shows in (the
// library does not count all it wrote in a failing call). A read returns the bytes before the
// failure and the read after it raises the failure, so where a stream fails depends neither on
// the sizes of the reads nor on how the source gives its bytes.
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
  // The next granule into target[0, c_stageSize); fewer bytes only where the stream ends.
  std::size_t Granule(std::uint8_t* target);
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
