#pragma once
// Resource-bundle encryption settings that the script layer reads. With Enabled() false and
// Offset 0 no bundle header is added or skipped.
#include <cstdint>

namespace ABEncrypt {

class Defines {
 public:
  static constexpr int HEAD_LENGTH = 34;
  static inline std::uint64_t Offset = 0;
  static constexpr bool Enabled() { return false; }
};

}  // namespace ABEncrypt
