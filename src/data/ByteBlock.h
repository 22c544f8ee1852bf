#pragma once
// A block of bytes shared without copying between the operators that read, decrypt, patch and
// write it. A null block means "no data", which differs from an empty one.
#include <cstdint>
#include <memory>
#include <vector>

namespace OrvelHybrid {

using Bytes = std::vector<std::uint8_t>;
using ByteBlock = std::shared_ptr<const Bytes>;

inline ByteBlock MakeBlock(Bytes bytes) {
  return std::make_shared<const Bytes>(std::move(bytes));
}

}  // namespace OrvelHybrid
