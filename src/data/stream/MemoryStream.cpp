#include "data/stream/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace OrvelHot {

namespace {
// How much of the room made for in-place writes is brought into memory ahead of them, in steps
// large enough that the page faults seldom come between a writer and its caches.
constexpr std::size_t kResidentAhead = std::size_t{64} << 20;
}  // namespace

MemoryStream::MemoryStream(std::span<const std::uint8_t> bytes, bool writable) : _writable(writable) {
  _owned.Append(bytes);
}

MemoryStream::MemoryStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : _writable(false) {
  if (!bytes) throw ArgumentNullError("buffer");
  _shared = *bytes;
  _keep = std::move(bytes);
}

MemoryStream::MemoryStream(OrvelHybrid::ByteBlock bytes) : _writable(false) {
  if (!bytes) throw ArgumentNullError("buffer");
  _shared = bytes->Span();
  _keep = std::move(bytes);
}

void MemoryStream::SetPosition(std::int64_t value) {
  if (value < 0) throw ArgumentOutOfRangeError("value", "Position must not be negative.");
  _position = value;
}

void MemoryStream::Reserve(std::int64_t length) {
  if (_keep || !_writable || length <= 0) return;
  try {
    const auto start = static_cast<std::size_t>(_position);
    _owned.Reserve(start + static_cast<std::size_t>(length));
    // The first pages for in-place writes are brought in now, before the writer starts its work
    // (a patch's decompressors), rather than in its way.
    _owned.MakeResident(start + std::min(static_cast<std::size_t>(length), kResidentAhead));
  } catch (const std::exception&) {
    // Only a hint: the writes themselves will grow the block or report the failure.
  }
}

std::vector<std::uint8_t> MemoryStream::ToArray() const {
  auto view = View();
  return {view.begin(), view.end()};
}

OrvelHybrid::RawBytes MemoryStream::Release() {
  OrvelHybrid::RawBytes out;
  if (_keep) {
    out.Append(_shared);
    return out;
  }
  out = std::move(_owned);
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

void MemoryStream::GrowTo(std::size_t from, std::size_t end) {
  const std::size_t before = _owned.size();
  if (end <= before) return;
  _owned.Resize(end);
  // Writing past the end leaves zeros in the gap.
  if (from > before) std::memset(_owned.data() + before, 0, from - before);
}

void MemoryStream::WriteCore(const std::uint8_t* data, std::size_t count) {
  if (!_open) throw InvalidOperationError("Cannot access a closed stream.");
  const auto start = static_cast<std::size_t>(_position);
  GrowTo(start, start + count);
  if (count > 0) std::memcpy(_owned.data() + start, data, count);
  _position += static_cast<std::int64_t>(count);
}

std::span<std::uint8_t> MemoryStream::WriteInPlace(std::size_t count) {
  if (!_open) throw InvalidOperationError("Cannot access a closed stream.");
  if (_keep || !_writable) return {};
  const auto start = static_cast<std::size_t>(_position);
  const std::size_t end = start + count;
  GrowTo(start, end);
  _position = static_cast<std::int64_t>(end);
  return {_owned.data() + start, count};
}

}  // namespace OrvelHot
