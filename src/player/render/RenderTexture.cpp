#include "player/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>

namespace player {

RenderTexture::RenderTexture(std::string name, const RenderTextureDescriptor& desc)
    : _name(std::move(name)), _desc(desc) {
  if (desc.width <= 0 || desc.height <= 0) throw std::invalid_argument("render target " + _name + " has no pixels");
  const std::size_t count = static_cast<std::size_t>(desc.width) * static_cast<std::size_t>(desc.height);
  _colour.assign(count, Vector4{});
  if (desc.depthBufferBits > 0) {
    _depth.assign(count, 1.0f);
    _stencil.assign(count, 0);
  }
}

Vector4 RenderTexture::TexelSize() const {
  return {1.0f / static_cast<float>(_desc.width), 1.0f / static_cast<float>(_desc.height),
          static_cast<float>(_desc.width), static_cast<float>(_desc.height)};
}

Vector4 RenderTexture::Bilinear(float u, float v) const {
  const float x = u * static_cast<float>(_desc.width) - 0.5f;
  const float y = v * static_cast<float>(_desc.height) - 0.5f;
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const float fx = x - fx0, fy = y - fy0;
  const int x0 = Clamp(static_cast<int>(fx0), _desc.width), x1 = Clamp(static_cast<int>(fx0) + 1, _desc.width);
  const int y0 = Clamp(static_cast<int>(fy0), _desc.height), y1 = Clamp(static_cast<int>(fy0) + 1, _desc.height);
  const Vector4* r0 = Row(y0);
  const Vector4* r1 = Row(y1);
  const Vector4 bottom = r0[x0] + (r0[x1] - r0[x0]) * fx;
  const Vector4 top = r1[x0] + (r1[x1] - r1[x0]) * fx;
  return bottom + (top - bottom) * fy;
}

float RenderTexture::DepthPoint(float u, float v) const {
  if (_depth.empty()) return 1.0f;
  return DepthRow(TexelY(v))[TexelX(u)];
}

void RenderTexture::Fill(Vector4 colour) {
  std::fill(_colour.begin(), _colour.end(), colour);
}

void RenderTexture::ClearDepthStencil(float depth, std::uint8_t stencil) {
  std::fill(_depth.begin(), _depth.end(), depth);
  std::fill(_stencil.begin(), _stencil.end(), stencil);
}

}  // namespace player
