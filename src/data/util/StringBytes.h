#pragma once
// A byte block carried as one object where a text would otherwise be converted. Owns its bytes.
#include <cstdint>
#include <utility>
#include <vector>

namespace OrvelHot {

class StringBytes {
 public:
  explicit StringBytes(std::vector<std::uint8_t> bytes_) : bytes(std::move(bytes_)) {}

  std::vector<std::uint8_t> bytes;
};

}  // namespace OrvelHot
