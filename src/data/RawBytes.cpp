/*
 * Owns one buffer from the C heap, which lets Reserve grow it with realloc. Resize and Append get
 * their room through Reserve, and shrinking keeps the capacity.
 */
#include "data/RawBytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "player/HeapTuning.h"

namespace OrvelHybrid {

RawBytes::~RawBytes() {
  std::free(_data);
}

RawBytes::RawBytes(RawBytes&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _capacity(std::exchange(other._capacity, 0)) {}

RawBytes& RawBytes::operator=(RawBytes&& other) noexcept {
  if (this != &other) {
    std::free(_data);
    _data = std::exchange(other._data, nullptr);
    _size = std::exchange(other._size, 0);
    _capacity = std::exchange(other._capacity, 0);
  }
  return *this;
}

void RawBytes::Reserve(std::size_t capacity) {
  // This also keeps a request for zero bytes away from realloc.
  if (capacity <= _capacity) return;
  // realloc may grow the block where it lies, or remap its pages, instead of copying them.
  void* grown = std::realloc(_data, capacity);
  // Thrown before any member changes, so the old bytes and capacity stay valid.
  if (grown == nullptr) throw std::bad_alloc();
  _data = static_cast<std::uint8_t*>(grown);
  _capacity = capacity;
}

void RawBytes::Resize(std::size_t size) {
  if (size > _capacity) {
    // With capacity 100, Resize(101) reserves 200 and Resize(500) reserves 500; the check keeps
    // the doubling from wrapping round.
    const std::size_t doubled = _capacity > SIZE_MAX / 2 ? SIZE_MAX : 2 * _capacity;
    Reserve(std::max(size, doubled));
  }
  // Must run before the size changes, because the old size marks where the new room starts.
  if (size > _size) player::MakeResident(_data + _size, _data + size);
  _size = size;
}

void RawBytes::MakeResident(std::size_t end) {
  end = std::min(end, _capacity);
  if (end > _size) player::MakeResident(_data + _size, _data + end);
}

void RawBytes::Append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const std::size_t at = _size;
  Resize(at + bytes.size());
  std::memcpy(_data + at, bytes.data(), bytes.size());
}

}  // namespace OrvelHybrid
