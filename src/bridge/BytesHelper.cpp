/*
 * Writes numbers of 1, 2, 4 or 8 bytes into an existing array, lowest byte first on any host. The
 * overloads differ only in the type of the value, which fixes the width, and all share one checked
 * template.
 */
#include "bridge/BytesHelper.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

template <class T>
void WriteLittleEndian(std::vector<std::uint8_t>& bytes, int p, T v) {
  constexpr std::size_t width = sizeof(T);
  // The negative test must precede the casts, and p <= size keeps the subtraction from wrapping.
  // With size 10, p 7 and width 4, the 3 bytes left are too few, so it throws.
  if (p < 0 || static_cast<std::size_t>(p) > bytes.size() ||
      bytes.size() - static_cast<std::size_t>(p) < width) {
    throw std::out_of_range("MoveToBytes: " + std::to_string(width) + " bytes at index " + std::to_string(p) +
                            " do not fit in an array of " + std::to_string(bytes.size()));
  }
  std::uint8_t raw[width];
  std::memcpy(raw, &v, width);
  for (std::size_t i = 0; i < width; ++i) {
    // A big-endian host holds the highest byte first, so the copy is reversed there: 0x01020304 is
    // stored as 04 03 02 01 either way.
    bytes[static_cast<std::size_t>(p) + i] =
        std::endian::native == std::endian::little ? raw[i] : raw[width - 1 - i];
  }
}

}  // namespace

void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int64_t v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int32_t v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::uint32_t v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, float v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, double v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int16_t v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::uint16_t v) {
  WriteLittleEndian(bytes, p, v);
}
void BytesHelper::MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int8_t v) {
  WriteLittleEndian(bytes, p, v);
}
