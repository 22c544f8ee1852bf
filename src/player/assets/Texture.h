#pragma once
// A texture: width × height pixels of RGBA8 (four bytes per pixel, rows top to bottom, no
// padding). Made 1 × 1; a decoder or a scaler reallocates it to the size it needs. The pixel
// budget bounds every size a texture may take, so that a picture's declared size is refused
// before anything is allocated for it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/assets/EngineAsset.h"

namespace player {

class Texture final : public EngineAsset {
 public:
  // At most 8192 × 8192 pixels (256 MiB of RGBA8): a 48-megapixel photo fits.
  static constexpr std::uint64_t kPixelBudget = 8192ull * 8192ull;

  explicit Texture(std::string name = "", int width = 1, int height = 1);

  int Width() const { return _width; }
  int Height() const { return _height; }

  // Whether a width × height texture is allowed: both at least 1 and the product within the
  // budget.
  static bool SizeAllowed(std::uint64_t width, std::uint64_t height);
  // Makes the texture width × height with every byte 0. Throws std::invalid_argument (and keeps
  // the texture as it was) when the size is not allowed.
  void Reallocate(int width, int height);

  // Width × Height × 4 bytes.
  std::span<std::uint8_t> Pixels() { return _pixels; }
  std::span<const std::uint8_t> Pixels() const { return _pixels; }

 private:
  int _width = 0;
  int _height = 0;
  std::vector<std::uint8_t> _pixels;
};

}  // namespace player
