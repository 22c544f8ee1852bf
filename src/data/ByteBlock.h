#pragma once
// A block of bytes shared without copying between the operators that read, decrypt, patch and
// write it. A null block means "no data", which differs from an empty one. A block keeps its
// bytes in the form they were made in (a vector, or the raw bytes of an output written in
// place), so that handing them on never copies them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "data/RawBytes.h"

namespace OrvelHybrid {

using Bytes = std::vector<std::uint8_t>;

class Block {
 public:
  explicit Block(Bytes bytes) noexcept : _bytes(std::move(bytes)) {}
  explicit Block(RawBytes bytes) noexcept : _bytes(std::move(bytes)) {}
  // Fixed in place: the views handed out stay valid as long as the block.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  const std::uint8_t* data() const noexcept {
    return std::visit([](const auto& bytes) { return bytes.data(); }, _bytes);
  }
  std::size_t size() const noexcept {
    return std::visit([](const auto& bytes) { return bytes.size(); }, _bytes);
  }
  bool empty() const noexcept { return size() == 0; }
  const std::uint8_t* begin() const noexcept { return data(); }
  const std::uint8_t* end() const noexcept { return data() + size(); }
  std::span<const std::uint8_t> Span() const noexcept { return {data(), size()}; }
  Bytes ToBytes() const { return Bytes(begin(), end()); }

  friend bool operator==(const Block& block, std::span<const std::uint8_t> bytes) noexcept {
    const std::span<const std::uint8_t> mine = block.Span();
    return std::equal(mine.begin(), mine.end(), bytes.begin(), bytes.end());
  }

 private:
  std::variant<Bytes, RawBytes> _bytes;
};

using ByteBlock = std::shared_ptr<const Block>;

inline ByteBlock MakeBlock(Bytes bytes) {
  return std::make_shared<const Block>(std::move(bytes));
}

inline ByteBlock MakeBlock(RawBytes bytes) {
  return std::make_shared<const Block>(std::move(bytes));
}

}  // namespace OrvelHybrid
