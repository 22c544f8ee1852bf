#include "data/stream/BZip2InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace OrvelHot {

BZip2InputStream::BZip2InputStream(std::unique_ptr<Stream> source) : _source(std::move(source)) {
  Start();
}

void BZip2InputStream::Start() {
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
  // The stage is empty, so the output stands at the start of a granule: whole granules go
  // straight into the caller's buffer, the rest through the stage.
  try {
    while (count - done >= c_stageSize) {
      const std::size_t n = Granule(data + done);
      done += n;
      if (n < c_stageSize) return done;
    }
  } catch (...) {
    // The bytes before come first; the failure stays with the decompressor, and the next read
    // raises it.
    if (done == 0) throw;
    return done;
  }
  if (done > 0) return done;
  if (_stage.empty()) _stage.resize(c_stageSize);
  // Filled before the bounds move: a failure leaves the stage empty, not holding old bytes.
  const std::size_t filled = Granule(_stage.data());
  _stageBegin = 0;
  _stageEnd = filled;
  const std::size_t n = std::min(count, _stageEnd);
  std::memcpy(data, _stage.data(), n);
  _stageBegin = n;
  return n;
}

std::size_t BZip2InputStream::Granule(std::uint8_t* target) {
  if (_failure) std::rethrow_exception(_failure);
  std::size_t produced = 0;
  try {
    Step(target, c_stageSize, produced);
  } catch (...) {
    // Bytes that came out before a failure are returned, and the failure is raised by the next
    // read.
    _failure = std::current_exception();
    if (produced == 0) throw;
  }
  return produced;
}

void BZip2InputStream::Step(std::uint8_t* data, std::size_t count, std::size_t& produced) {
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
      // The library may have written bytes in this call that it does not count: where it stops
      // counting depends on how much room each call had. None of the granule's bytes count, so
      // a damaged stream fails at the start of the granule the damage shows in, whatever the
      // reads.
      produced = 0;
      throw DecompressorError("bzip2 data is damaged (" + std::to_string(rc) + ").");
    } else if (made == 0 && _bz.avail_in == inBefore && _bz.avail_in == 0 && _sourceEnded) {
      throw EndOfStreamError("Compressed stream ended before its end marker.");
    }
  }
}

}  // namespace OrvelHot
