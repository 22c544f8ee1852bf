/*
 * Keeps the bytes read ahead in one linear buffer, the unread ones between _begin and _end:
 * ReadAhead appends at _end, and ReadCore takes from _begin, going to the source only once they
 * are used up.
 */
#include "data/stream/LookAheadStream.h"

#include <algorithm>
#include <cstring>

namespace OrvelHot {

LookAheadStream::LookAheadStream(std::unique_ptr<Stream> source, std::size_t capacity)
    : _source(std::move(source)), _capacity(capacity) {
  if (!_source) throw ArgumentNullError("source");
  if (_capacity == 0) throw ArgumentOutOfRangeError("capacity", "The buffer holds at least one byte.");
}

bool LookAheadStream::ReadAhead(std::size_t count) {
  if (_ended || _failure) return false;
  if (_buffer.empty()) _buffer.resize(_capacity);
  // Unread bytes move to the front only when the tail has no room: with 8 bytes, _begin 6 and _end
  // 8, two move and six become free.
  if (_end == _buffer.size() && _begin > 0) {
    std::memmove(_buffer.data(), _buffer.data() + _begin, _end - _begin);
    _end -= _begin;
    _begin = 0;
  }
  count = std::min(count, _buffer.size() - _end);
  if (count == 0) return false;
  try {
    const std::size_t n = _source->Read(_buffer, _end, count);
    if (n == 0) {
      _ended = true;
      return false;
    }
    _end += n;
    return true;
  } catch (...) {
    _failure = std::current_exception();
    return false;
  }
}

std::size_t LookAheadStream::ReadCore(std::uint8_t* data, std::size_t count) {
  if (_begin < _end) {
    // May return fewer bytes than asked instead of topping up from the source, whose failure would
    // lose the bytes already copied.
    const std::size_t n = std::min(count, _end - _begin);
    std::memcpy(data, _buffer.data() + _begin, n);
    _begin += n;
    if (_begin == _end) _begin = _end = 0;
    return n;
  }
  // A failure met while reading ahead is raised by the read that asks for the bytes it stopped at.
  if (_failure) std::rethrow_exception(_failure);
  if (_ended) return 0;
  return _source->Read(std::span<std::uint8_t>(data, count), 0, count);
}

}  // namespace OrvelHot
