#include "data/stream/BZip2InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace OrvelHot {

BZip2InputStream::BZip2InputStream(std::unique_ptr<Stream> source) : _source(std::move(source)) {
  if (!_source) throw ArgumentNullError("source");
  if (!_source->CanRead()) throw ArgumentError("Source stream must be readable.", "source");
  const int rc = BZ2_bzDecompressInit(&_bz, 0, 0);
  if (rc != BZ_OK)
    throw DecompressorError("bzip2 decompressor could not start (" + std::to_string(rc) + ").");
  _initialised = true;
  _in.resize(c_sourcePieceSize);
}

BZip2InputStream::~BZip2InputStream() {
  if (_initialised) BZ2_bzDecompressEnd(&_bz);
}

std::size_t BZip2InputStream::ReadCore(std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  if (_stageBegin < _stageEnd) {
    done = std::min(count, _stageEnd - _stageBegin);
    std::memcpy(data, _stage.data() + _stageBegin, done);
    _stageBegin += done;
    if (done == count) return done;
  }
  if (count - done >= c_stageSize) return done + Decompress(data + done, count - done);
  if (done > 0) return done;
  if (_stage.empty()) _stage.resize(c_stageSize);
  _stageBegin = 0;
  _stageEnd = Decompress(_stage.data(), _stage.size());
  const std::size_t n = std::min(count, _stageEnd);
  std::memcpy(data, _stage.data(), n);
  _stageBegin = n;
  return n;
}

std::size_t BZip2InputStream::Decompress(std::uint8_t* data, std::size_t count) {
  std::size_t produced = 0;
  while (!_finished && produced < count) {
    if (_bz.avail_in == 0 && !_sourceEnded) {
      const std::size_t n = _source->Read(_in, 0, _in.size());
      if (n == 0) _sourceEnded = true;
      _bz.next_in = reinterpret_cast<char*>(_in.data());
      _bz.avail_in = static_cast<unsigned>(n);
    }
    const std::size_t room = std::min<std::size_t>(count - produced, 1u << 30);
    _bz.next_out = reinterpret_cast<char*>(data + produced);
    _bz.avail_out = static_cast<unsigned>(room);
    const unsigned inBefore = _bz.avail_in;
    const int rc = BZ2_bzDecompress(&_bz);
    const std::size_t made = room - _bz.avail_out;
    produced += made;
    if (rc == BZ_STREAM_END) {
      _finished = true;
    } else if (rc != BZ_OK) {
      throw DecompressorError("bzip2 data is damaged (" + std::to_string(rc) + ").");
    } else if (made == 0 && _bz.avail_in == inBefore && _bz.avail_in == 0 && _sourceEnded) {
      throw EndOfStreamError("Compressed stream ended before its end marker.");
    }
  }
  return produced;
}

}  // namespace OrvelHot
