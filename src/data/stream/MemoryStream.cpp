#include "data/stream/MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "player/HeapTuning.h"

namespace OrvelHot {

namespace {
// How far ahead of in-place writes the owned block is zero-filled, within its reserved room: in
// steps large enough that the zero-filling seldom comes between a writer and its caches.
constexpr std::size_t kZeroAhead = std::size_t{64} << 20;
}  // namespace

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, bool writable)
    : _owned(std::move(bytes)), _length(_owned.size()), _writable(writable) {}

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
    const auto start = static_cast<std::size_t>(_position);
    _owned.reserve(start + static_cast<std::size_t>(length));
    // The first zeros for in-place writes are made now, before the writer starts its work (a
    // patch's decompressors), rather than in its way.
    const std::size_t ahead =
        std::min(start + std::min(static_cast<std::size_t>(length), kZeroAhead), _owned.capacity());
    if (ahead > _owned.size()) player::ResizeResident(_owned, ahead);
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
  _owned.resize(_length);
  std::vector<std::uint8_t> out = std::move(_owned);
  _owned.clear();
  _length = 0;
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
  // Writing past the end leaves zeros in the gap: the zeros made ahead, or new ones.
  if (start > _owned.size()) _owned.resize(start);
  const std::size_t inPlace = std::min(count, _owned.size() - start);
  if (inPlace > 0) std::memcpy(_owned.data() + start, data, inPlace);
  _owned.insert(_owned.end(), data + inPlace, data + count);
  _length = std::max(_length, start + count);
  _position += static_cast<std::int64_t>(count);
}

std::span<std::uint8_t> MemoryStream::WriteInPlace(std::size_t count) {
  if (!_open) throw InvalidOperationError("Cannot access a closed stream.");
  if (_shared || !_writable) return {};
  const auto start = static_cast<std::size_t>(_position);
  const std::size_t end = start + count;
  if (end > _owned.size())
    player::ResizeResident(_owned, std::max(end, std::min(end + kZeroAhead, _owned.capacity())));
  _length = std::max(_length, end);
  _position = static_cast<std::int64_t>(end);
  return {_owned.data() + start, count};
}

}  // namespace OrvelHot
