#pragma once
// Bytes whose new room is not initialised when it is made. For a large output that is written
// whole right after it grows (a patch's new block): a vector would fill the room with zeros
// first, a pass over every byte that the output's own writes make again.
// Move-only. A grown part holds unspecified bytes until they are written.
#include <cstddef>
#include <cstdint>
#include <span>

namespace OrvelHybrid {

class RawBytes {
 public:
  // Explicit, so that a braced empty list names a vector where both would do (MakeBlock({})).
  explicit RawBytes() noexcept = default;
  ~RawBytes();
  RawBytes(RawBytes&& other) noexcept;
  RawBytes& operator=(RawBytes&& other) noexcept;
  RawBytes(const RawBytes&) = delete;
  RawBytes& operator=(const RawBytes&) = delete;

  std::uint8_t* data() noexcept { return _data; }
  const std::uint8_t* data() const noexcept { return _data; }
  std::size_t size() const noexcept { return _size; }
  std::size_t capacity() const noexcept { return _capacity; }
  bool empty() const noexcept { return _size == 0; }
  std::uint8_t* begin() noexcept { return _data; }
  std::uint8_t* end() noexcept { return _data + _size; }
  const std::uint8_t* begin() const noexcept { return _data; }
  const std::uint8_t* end() const noexcept { return _data + _size; }

  // Room for `capacity` bytes; the size stays. Throws std::bad_alloc when there is no memory.
  void Reserve(std::size_t capacity);
  // Sets the size. Growing past the capacity at least doubles it, so that bytes that arrive in
  // pieces are not copied at every piece; the new bytes are not initialised.
  void Resize(std::size_t size);
  // Brings the room up to `end` (within the capacity) into memory ahead of the writes that fill
  // it, so that its page faults come before the writer's work instead of in its way.
  void MakeResident(std::size_t end);
  // Appends copies of `bytes`.
  void Append(std::span<const std::uint8_t> bytes);

 private:
  std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
  std::size_t _capacity = 0;
};

}  // namespace OrvelHybrid
