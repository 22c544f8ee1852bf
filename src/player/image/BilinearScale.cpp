/*
 * Resamples an image in two steps: work out for each output column and row which two source
 * positions it blends and by how much, then mix four source pixels into each output pixel. The
 * weights are computed once per axis and reused for the whole picture. The result is built in a
 * separate texture and copied back at the end.
 */
#include "player/image/BilinearScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace player {

namespace {

// One output position's two source neighbours on one axis. At the far edge both are the last index
// and the weight is 0.
struct Tap {
  int low, high;
  float weight;  // of `high`
};

// Where each new column (or row) falls in the old ones, centres aligned.
std::vector<Tap> Taps(int from, int to) {
  std::vector<Tap> taps(static_cast<std::size_t>(to));
  const float ratio = static_cast<float>(from) / static_cast<float>(to);
  for (int i = 0; i < to; ++i) {
    // Scaling 4 to 2 gives ratio 2, and output 0 lands at 0.5 * 2 - 0.5 = 0.5, halfway between
    // sources 0 and 1. Scaling 2 to 4 gives -0.25 for output 0, which the clamp lifts to 0.
    const float at =
        std::clamp((static_cast<float>(i) + 0.5f) * ratio - 0.5f, 0.0f, static_cast<float>(from - 1));
    const int low = static_cast<int>(std::floor(at));
    taps[static_cast<std::size_t>(i)] = {low, std::min(low + 1, from - 1), at - static_cast<float>(low)};
  }
  return taps;
}

}  // namespace

void BilinearScaleTexture(Texture& texture, int newWidth, int newHeight) {
  const int oldWidth = texture.Width();
  const int oldHeight = texture.Height();
  std::vector<std::uint8_t> old(texture.Pixels().begin(), texture.Pixels().end());
  Texture scaled("", newWidth, newHeight);  // refuses a size out of bounds before anything changes
  const std::vector<Tap> columns = Taps(oldWidth, newWidth);
  const std::vector<Tap> rows = Taps(oldHeight, newHeight);
  auto at = [&](int x, int y, int c) {
    return static_cast<float>(
        old[(static_cast<std::size_t>(y) * static_cast<std::size_t>(oldWidth) + static_cast<std::size_t>(x)) *
                4 +
            static_cast<std::size_t>(c)]);
  };
  std::uint8_t* out = scaled.Pixels().data();
  for (const Tap& row : rows) {
    for (const Tap& column : columns) {
      for (int c = 0; c < 4; ++c) {
        const float top =
            at(column.low, row.low, c) * (1 - column.weight) + at(column.high, row.low, c) * column.weight;
        const float bottom =
            at(column.low, row.high, c) * (1 - column.weight) + at(column.high, row.high, c) * column.weight;
        *out++ = static_cast<std::uint8_t>(
            std::lround(std::clamp(top * (1 - row.weight) + bottom * row.weight, 0.0f, 255.0f)));
      }
    }
  }
  texture.Reallocate(newWidth, newHeight);
  std::memcpy(texture.Pixels().data(), scaled.Pixels().data(), scaled.Pixels().size());
}

}  // namespace player
