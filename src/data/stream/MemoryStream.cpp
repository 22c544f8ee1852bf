#include "data/stream/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace OrvelHot {

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, bool writable)
    : _owned(std::move(bytes)), _writable(writable) {}

MemoryStream::MemoryStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
    : _shared(std::move(bytes)), _writable(false) {
  if (!_shared) throw ArgumentNullError("buffer");
}

void MemoryStream::SetPosition(std::int64_t value) {
  if (value < 0) throw ArgumentOutOfRangeError("value", "Position must not be negative.");
  _position = value;
}

void MemoryStream::Reserve(std::int64_t length) {
  if (_shared || !_writable || length <= 0) return;
  try {
    _owned.reserve(static_cast<std::size_t>(_position + length));
  } catch (const std::exception&) {
    // Only a hint: the writes themselves will grow the block or report the failure.
  }
}

std::vector<std::uint8_t> MemoryStream::ToArray() const {
  auto view = View();
  return {view.begin(), view.end()};
}

std::vector<std::uint8_t> MemoryStream::Release() {
  if (_shared) return ToArray();
  std::vector<std::uint8_t> out = std::move(_owned);
  _owned.clear();
  _position = 0;
  return out;
}

std::size_t MemoryStream::ReadCore(std::uint8_t* data, std::size_t count) {
  if (!_open) throw InvalidOperationError("Cannot access a closed stream.");
  auto view = View();
  const auto size = static_cast<std::int64_t>(view.size());
  if (_position >= size) return 0;
  const std::size_t n = std::min(count, static_cast<std::size_t>(size - _position));
  std::memcpy(data, view.data() + _position, n);
  _position += static_cast<std::int64_t>(n);
  return n;
}

void MemoryStream::WriteCore(const std::uint8_t* data, std::size_t count) {
  if (!_open) throw InvalidOperationError("Cannot access a closed stream.");
  const auto start = static_cast<std::size_t>(_position);
  if (start == _owned.size()) {
    _owned.insert(_owned.end(), data, data + count);
  } else {
    // Writing past the end fills the gap with zeros first, as the position allows it.
    if (start + count > _owned.size()) _owned.resize(start + count);
    std::memcpy(_owned.data() + start, data, count);
  }
  _position += static_cast<std::int64_t>(count);
}

}  // namespace OrvelHot
