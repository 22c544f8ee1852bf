#pragma once
// A render target: RGBA 32-bit float colour in gamma space (the values a PNG shows, 0..1 on
// screen, brighter values kept), optional float depth (device depth 0..1, 1 the far plane) and
// optional 8-bit stencil. Row 0 is the bottom row: uv (0, 0) is the bottom-left corner and the
// centre of texel (i, j) is at ((i + 0.5) / width, (j + 0.5) / height). Sampling clamps to the
// edge. Textures are render targets too (a texture asset is one that is only read).
// Not thread-safe: kernels on worker rows read sources and write disjoint rows of the destination.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "player/Spatial.h"

namespace player {

enum class FilterMode { Point = 0, Bilinear = 1 };

struct RenderTextureDescriptor {
  int width = 0;
  int height = 0;
  int depthBufferBits = 0;  // 0: colour only; 24 or 32: float depth and 8-bit stencil
  FilterMode filter = FilterMode::Point;
  bool operator==(const RenderTextureDescriptor&) const = default;
};

class RenderTexture {
 public:
  RenderTexture(std::string name, const RenderTextureDescriptor& desc);

  const std::string& Name() const { return _name; }
  const RenderTextureDescriptor& Descriptor() const { return _desc; }
  int Width() const { return _desc.width; }
  int Height() const { return _desc.height; }
  FilterMode Filter() const { return _desc.filter; }
  bool HasDepth() const { return !_depth.empty(); }
  // (1 / width, 1 / height, width, height), the value of a "<name>_TexelSize" property.
  Vector4 TexelSize() const;

  Vector4* Row(int y) { return _colour.data() + static_cast<std::size_t>(y) * _desc.width; }
  const Vector4* Row(int y) const { return _colour.data() + static_cast<std::size_t>(y) * _desc.width; }
  Vector4& At(int x, int y) { return Row(y)[x]; }
  const Vector4& At(int x, int y) const { return Row(y)[x]; }
  float* DepthRow(int y) { return _depth.data() + static_cast<std::size_t>(y) * _desc.width; }
  const float* DepthRow(int y) const { return _depth.data() + static_cast<std::size_t>(y) * _desc.width; }
  std::uint8_t* StencilRow(int y) { return _stencil.data() + static_cast<std::size_t>(y) * _desc.width; }
  std::vector<Vector4>& Pixels() { return _colour; }
  const std::vector<Vector4>& Pixels() const { return _colour; }

  // The texel under uv (clamped).
  const Vector4& Point(float u, float v) const { return At(TexelX(u), TexelY(v)); }
  // Bilinear mix of the four texels around uv (clamped), whatever the filter mode.
  [[gnu::always_inline]] Vector4 Bilinear(float u, float v) const {
    const float x = u * static_cast<float>(_desc.width) - 0.5f;
    const float y = v * static_cast<float>(_desc.height) - 0.5f;
    const int ix = Floor(x), iy = Floor(y);
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const int x0 = Clamp(ix, _desc.width), x1 = Clamp(ix + 1, _desc.width);
    const Vector4* r0 = Row(Clamp(iy, _desc.height));
    const Vector4* r1 = Row(Clamp(iy + 1, _desc.height));
    const Vector4 bottom = r0[x0] + (r0[x1] - r0[x0]) * fx;
    const Vector4 top = r1[x0] + (r1[x1] - r1[x0]) * fx;
    return bottom + (top - bottom) * fy;
  }
  // Point or Bilinear as the filter mode says.
  Vector4 Sample(float u, float v) const {
    return _desc.filter == FilterMode::Point ? Point(u, v) : Bilinear(u, v);
  }
  // Device depth under uv (1 when the target has no depth).
  float DepthPoint(float u, float v) const { return _depth.empty() ? 1.0f : DepthRow(TexelY(v))[TexelX(u)]; }

  void Fill(Vector4 colour);
  void ClearDepthStencil(float depth, std::uint8_t stencil);

  int TexelX(float u) const { return Clamp(Floor(u * static_cast<float>(_desc.width)), _desc.width); }
  int TexelY(float v) const { return Clamp(Floor(v * static_cast<float>(_desc.height)), _desc.height); }

  // floor() for texel coordinates, without a library call; values far outside the int range
  // clamp to its ends (not-a-number gives the lowest).
  static int Floor(float x) {
    if (!(x > -2e9f)) return -2000000000;
    if (x > 2e9f) return 2000000000;
    const int i = static_cast<int>(x);
    return static_cast<float>(i) > x ? i - 1 : i;
  }
  static int Clamp(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

 private:
  std::string _name;
  RenderTextureDescriptor _desc;
  std::vector<Vector4> _colour;
  std::vector<float> _depth;
  std::vector<std::uint8_t> _stencil;
};

}  // namespace player
