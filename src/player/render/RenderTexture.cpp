#include "player/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>

namespace player {

RenderTexture::RenderTexture(std::string name, const RenderTextureDescriptor& desc)
    : _name(std::move(name)), _desc(desc) {
  if (desc.width <= 0 || desc.height <= 0)
    throw std::invalid_argument("render target " + _name + " has no pixels");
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

void RenderTexture::Fill(Vector4 colour) {
  std::fill(_colour.begin(), _colour.end(), colour);
}

void RenderTexture::ClearDepthStencil(float depth, std::uint8_t stencil) {
  std::fill(_depth.begin(), _depth.end(), depth);
  std::fill(_stencil.begin(), _stencil.end(), stencil);
}

}  // namespace player
