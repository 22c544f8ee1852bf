// ResizeResident is a resize: the bytes kept stay as they were and the new ones are zeros, for
// blocks below and above the size from which it brings fresh pages in at once, and on memory
// that is reused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "player/HeapTuning.h"

namespace {

TEST(ResizeResident, KeepsTheBytesAndZeroFillsTheRest) {
  struct Case {
    const char* name;
    std::size_t from;
    std::size_t to;
  };
  const Case cases[] = {
      {"small growth", 10, 4096},
      {"large growth of an empty block", 0, std::size_t{9} << 20},
      {"large growth of a filled block", 12345, (std::size_t{16} << 20) + 7},
      {"shrinking", std::size_t{5} << 20, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 2; ++round) {  // the second round lands on memory just freed
      std::vector<std::uint8_t> bytes(c.from);
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
      player::ResizeResident(bytes, c.to);
      ASSERT_EQ(bytes.size(), c.to);
      const std::size_t kept = std::min(c.from, c.to);
      bool same = true;
      for (std::size_t i = 0; i < kept; ++i) same = same && bytes[i] == static_cast<std::uint8_t>(i * 7 + 1);
      EXPECT_TRUE(same);
      EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(kept), bytes.end(),
                              [](std::uint8_t b) { return b == 0; }));
    }
  }
}

}  // namespace
