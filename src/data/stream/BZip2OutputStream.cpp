/*
 * Feeds written bytes through libbzip2 and passes its output on to the sink. WriteCore hands over
 * input and Finish ends the stream; both go through Run, which works on the shared _bz state and
 * reuses _out for each piece of output. Destruction only frees the compressor and sends nothing
 * more to the sink.
 */
#include "data/stream/BZip2OutputStream.h"

#include <algorithm>
#include <string>

namespace OrvelHot {

BZip2OutputStream::BZip2OutputStream(Stream& sink, int blockSize100k) : _sink(sink) {
  if (!_sink.CanWrite()) throw ArgumentError("Sink stream must be writable.", "sink");
  if (blockSize100k < 1 || blockSize100k > 9)
    throw ArgumentOutOfRangeError("blockSize100k", "Block size must be 1 to 9.");
  const int rc = BZ2_bzCompressInit(&_bz, blockSize100k, 0, 0);
  if (rc != BZ_OK) throw DecompressorError("bzip2 compressor could not start (" + std::to_string(rc) + ").");
  _out.resize(256 << 10);
}

BZip2OutputStream::~BZip2OutputStream() {
  BZ2_bzCompressEnd(&_bz);
}

std::uint64_t BZip2OutputStream::TotalIn() const {
  // The library counts in two 32-bit halves: a high half of 1 and a low half of 5 make 4294967301.
  return (static_cast<std::uint64_t>(_bz.total_in_hi32) << 32) | _bz.total_in_lo32;
}

void BZip2OutputStream::WriteCore(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    // avail_in is a 32-bit count, so a write of 5 GiB goes in as five pieces of 1 GiB.
    const std::size_t piece = std::min<std::size_t>(count, 1u << 30);
    _bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    _bz.avail_in = static_cast<unsigned>(piece);
    Run(BZ_RUN);
    data += piece;
    count -= piece;
  }
}

void BZip2OutputStream::Finish() {
  if (_finished) return;
  _bz.next_in = nullptr;
  _bz.avail_in = 0;
  Run(BZ_FINISH);
  // Set before the flush, so that when the flush throws, a second call does not run a compressor
  // that has already ended.
  _finished = true;
  _sink.Flush();
}

void BZip2OutputStream::Run(int action) {
  for (;;) {
    _bz.next_out = reinterpret_cast<char*>(_out.data());
    _bz.avail_out = static_cast<unsigned>(_out.size());
    const int rc = BZ2_bzCompress(&_bz, action);
    const std::size_t made = _out.size() - _bz.avail_out;
    if (made > 0) _sink.Write(_out, 0, made);
    if (action == BZ_FINISH) {
      if (rc == BZ_STREAM_END) return;
      if (rc != BZ_FINISH_OK)
        throw DecompressorError("bzip2 compression failed (" + std::to_string(rc) + ").");
    } else {
      if (rc != BZ_RUN_OK) throw DecompressorError("bzip2 compression failed (" + std::to_string(rc) + ").");
      // All input is taken, though compressed bytes may still wait inside the library; later runs
      // or Finish bring them out.
      if (_bz.avail_in == 0) return;
    }
  }
}

}  // namespace OrvelHot
