#pragma once
// Reads a PNG file's bytes into a texture as RGBA8, through libpng's simplified reading API
// (whose error jumps stay inside libpng: nothing unwinds through our frames). The header is read
// first; a size over the texture pixel budget is refused before any pixel memory is allocated.
// Pure work on its arguments; any thread, one texture per caller.
#include <cstdint>
#include <span>

#include "player/assets/Texture.h"
#include "player/image/ImageReadResult.h"

namespace player {

class PngReader {
 public:
  // Whether the bytes start with the PNG signature.
  static bool LooksLikePng(std::span<const std::uint8_t> bytes);
  static ImageReadError Read(std::span<const std::uint8_t> bytes, Texture& texture);
};

}  // namespace player
