#pragma once
// A write-only stream that compresses what is written to it into one bzip2 stream (block size
// 9) and writes the compressed bytes to a sink stream. Finish() ends the bzip2 stream; without it
// the sink holds an incomplete stream. The sink is not owned and must outlive this object.
// Used by one thread at a time.
#include <bzlib.h>

#include <cstdint>
#include <vector>

#include "data/stream/Stream.h"

namespace OrvelHot {

class BZip2OutputStream final : public Stream {
 public:
  explicit BZip2OutputStream(Stream& sink, int blockSize100k = 9);
  ~BZip2OutputStream() override;

  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return !_finished; }
  std::int64_t Length() const override { throw NotSupportedError("Stream does not support seeking."); }
  std::int64_t Position() const override { throw NotSupportedError("Stream does not support seeking."); }
  void SetPosition(std::int64_t) override { throw NotSupportedError("Stream does not support seeking."); }

  // Compresses what is pending, writes the end of the bzip2 stream and flushes the sink. Later
  // writes are refused; a second call does nothing.
  void Finish();
  // Uncompressed bytes taken so far.
  std::uint64_t TotalIn() const;

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override {
    throw NotSupportedError("Stream does not support reading.");
  }
  void WriteCore(const std::uint8_t* data, std::size_t count) override;

 private:
  void Run(int action);

  Stream& _sink;
  bz_stream _bz{};
  bool _finished = false;
  std::vector<std::uint8_t> _out;
};

}  // namespace OrvelHot
