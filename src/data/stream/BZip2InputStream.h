#pragma once
// A read-only stream that decompresses one bzip2 stream read from a source stream, in order.
// It pulls compressed bytes from the source in pieces of at most 1 MiB and decompresses straight
// into the caller's buffer for large reads; small reads (control values, short runs) go through a
// 64 KiB staging buffer so that they do not cost one decompressor call each.
//
// Reads return 0 once the bzip2 stream has ended; bytes after it in the source are not read. A
// source that ends before the bzip2 stream does is an EndOfStreamError, damaged data a
// DecompressorError. The stream owns its source. Used by one thread at a time.
#include <bzlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/stream/Stream.h"

namespace OrvelHot {

class BZip2InputStream final : public Stream {
 public:
  static constexpr std::size_t c_sourcePieceSize = 1 << 20;
  static constexpr std::size_t c_stageSize = 64 << 10;

  // A null source is an ArgumentNullError ("source"); a source that cannot be read an
  // ArgumentError.
  explicit BZip2InputStream(std::unique_ptr<Stream> source);
  ~BZip2InputStream() override;

  bool CanRead() const override { return true; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return false; }
  std::int64_t Length() const override { throw NotSupportedError("Stream does not support seeking."); }
  std::int64_t Position() const override { throw NotSupportedError("Stream does not support seeking."); }
  void SetPosition(std::int64_t) override { throw NotSupportedError("Stream does not support seeking."); }

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;
  void WriteCore(const std::uint8_t*, std::size_t) override {
    throw NotSupportedError("Stream does not support writing.");
  }

 private:
  // Decompresses into data[0, count) until it is full or the bzip2 stream ends.
  std::size_t Decompress(std::uint8_t* data, std::size_t count);

  std::unique_ptr<Stream> _source;
  bz_stream _bz{};
  bool _initialised = false;
  bool _sourceEnded = false;
  bool _finished = false;
  std::vector<std::uint8_t> _in;
  std::vector<std::uint8_t> _stage;
  std::size_t _stageBegin = 0;
  std::size_t _stageEnd = 0;
};

}  // namespace OrvelHot
