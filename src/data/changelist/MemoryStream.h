#pragma once
// A byte buffer read from a position, the in-memory stream that the binary serializer reads
// records from. Owns its bytes. Closing it ends reading; the bytes stay available through
// ToArray(). Not synchronised; one thread at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ChangeList {

class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::size_t Length() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  // Positions past the end are allowed; reading there yields nothing.
  void SetPosition(std::size_t position) { position_ = position; }

  // The bytes from the position to the end; empty when closed.
  std::span<const std::uint8_t> Remaining() const;
  // Moves the position forward by up to `count` bytes.
  void Skip(std::size_t count);

  bool IsOpen() const { return open_; }
  void Close() { open_ = false; }

  const std::vector<std::uint8_t>& ToArray() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool open_ = true;
};

}  // namespace ChangeList
