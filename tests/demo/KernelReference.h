#pragma once
// Double-precision reading of test images for the kernels' references: texel values, point and
// bilinear samples with clamp addressing and texel centres at (i + 0.5) / n, written here from
// the definitions, not from the pipeline's code. Tests only.
#include <algorithm>
#include <array>
#include <cmath>

#include "player/render/RenderTexture.h"

namespace kernelref {

using D4 = std::array<double, 4>;

inline D4 Texel(const player::RenderTexture& t, int x, int y) {
  x = std::clamp(x, 0, t.Width() - 1);
  y = std::clamp(y, 0, t.Height() - 1);
  const player::Vector4 p = t.At(x, y);
  return {p.x, p.y, p.z, p.w};
}

inline D4 Point(const player::RenderTexture& t, double u, double v) {
  return Texel(t, static_cast<int>(std::floor(u * t.Width())), static_cast<int>(std::floor(v * t.Height())));
}

inline D4 Bilinear(const player::RenderTexture& t, double u, double v) {
  const double x = u * t.Width() - 0.5, y = v * t.Height() - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  D4 r{};
  for (int k = 0; k < 4; ++k) {
    const double a = Texel(t, x0, y0)[k], b = Texel(t, x0 + 1, y0)[k];
    const double c = Texel(t, x0, y0 + 1)[k], d = Texel(t, x0 + 1, y0 + 1)[k];
    r[k] = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
  }
  return r;
}

inline D4 Add(D4 a, const D4& b, double scale = 1) {
  for (int k = 0; k < 4; ++k) a[k] += b[k] * scale;
  return a;
}

}  // namespace kernelref
