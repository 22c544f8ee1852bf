/*
 * Sizes a texture's pixel buffer, with the constructor and later resizes sharing one checked path
 * through Reallocate().
 */
#include "player/assets/Texture.h"

namespace player {

Texture::Texture(std::string name, int width, int height) : EngineAsset(std::move(name), AssetType::Texture) {
  Reallocate(width, height);
}

bool Texture::SizeAllowed(std::uint64_t width, std::uint64_t height) {
  // The first test keeps the product from overflowing.
  return width >= 1 && height >= 1 && width <= kPixelBudget && height <= kPixelBudget &&
         width * height <= kPixelBudget;
}

void Texture::Reallocate(int width, int height) {
  if (width < 1 || height < 1 ||
      !SizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    throw std::invalid_argument("texture size " + std::to_string(width) + " x " + std::to_string(height) +
                                " is not allowed (1 to " + std::to_string(kPixelBudget) + " pixels)");
  }
  // The new zeroed buffer exists before a member changes, so a failed allocation also leaves the
  // old pixels and size in place. A 2 x 3 texture takes 24 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  _pixels = std::move(pixels);
  _width = width;
  _height = height;
}

}  // namespace player
