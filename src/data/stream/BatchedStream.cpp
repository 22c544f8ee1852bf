/*
 * Serves reads from one buffer that is refilled once it is used up. Both read paths take bytes
 * from [_begin, _end) and call Fill when that range is empty.
 */
#include "data/stream/BatchedStream.h"

#include <algorithm>
#include <cstring>

namespace OrvelHot {

BatchedStream::BatchedStream(std::unique_ptr<Stream> source, std::size_t batchSize)
    : _source(std::move(source)), _batchSize(batchSize) {
  if (!_source) throw ArgumentNullError("source");
  if (_batchSize == 0) throw ArgumentOutOfRangeError("batchSize", "A batch holds at least one byte.");
}

std::span<const std::uint8_t> BatchedStream::ReadInPlace(std::size_t count) {
  if (_begin == _end && !_failure) Fill();
  // Too short a rest is left in place: with 10 bytes left, a request for 16 gets an empty span and
  // Read can still take the 10.
  if (_end - _begin < count) return {};
  const std::span<const std::uint8_t> bytes(_batch.data() + _begin, count);
  _begin += count;
  return bytes;
}

void BatchedStream::Fill() {
  if (_batch.empty()) _batch.resize(_batchSize);
  _begin = 0;
  _end = 0;
  try {
    while (_end < _batch.size()) {
      const std::size_t n = _source->Read(_batch, _end, _batch.size() - _end);
      if (n == 0) break;
      _end += n;
    }
  } catch (...) {
    // _end already counts the reads that succeeded, so their bytes are served first. Once set, the
    // failure stops further fills.
    _failure = std::current_exception();
  }
}

std::size_t BatchedStream::ReadCore(std::uint8_t* data, std::size_t count) {
  if (_begin == _end) {
    if (!_failure) Fill();
    // A failure of the source is raised by the read that asks for the bytes it stopped at.
    if (_begin == _end) {
      if (_failure) std::rethrow_exception(_failure);
      return 0;
    }
  }
  const std::size_t n = std::min(count, _end - _begin);
  std::memcpy(data, _batch.data() + _begin, n);
  _begin += n;
  return n;
}

}  // namespace OrvelHot
