#pragma once
// Raw little-endian writes into a byte array, for the Lua binding's growable byte buffer: the
// buffer makes room, calls MoveToBytes, then moves its write position on by the value's width.
// No alignment is needed. A write that would not fit inside the array (p negative, or fewer
// than the width's bytes from p to the end) throws std::out_of_range and writes nothing.
// Pure functions; any thread, one caller per array.
#include <cstdint>
#include <vector>

class BytesHelper {
 public:
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int64_t v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int32_t v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::uint32_t v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, float v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, double v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int16_t v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::uint16_t v);
  static void MoveToBytes(std::vector<std::uint8_t>& bytes, int p, std::int8_t v);
};
