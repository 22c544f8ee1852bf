#pragma once
// The comparison at the heart of suffix searches: where two byte runs first differ. The patch
// maker spends most of its scan here, so it compares eight bytes at a time. Pure; any thread.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace OrvelHot {

// Index of the first difference of a[0, n) and b[0, n), or n.
inline std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, a + i, 8);
      std::memcpy(&wb, b + i, 8);
      if (wa != wb) return i + static_cast<std::size_t>(std::countr_zero(wa ^ wb)) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace OrvelHot
