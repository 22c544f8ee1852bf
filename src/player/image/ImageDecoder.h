#pragma once
// Decodes a picture file's bytes (PNG or JPEG, told apart by their first bytes) into a texture,
// resizing it to the picture's size. Anything else is refused. See PngReader and JpegReader for
// the rules; any thread, one texture per caller.
#include <cstdint>
#include <span>

#include "player/assets/Texture.h"
#include "player/image/ImageReadResult.h"

namespace player {

class ImageDecoder {
 public:
  static ImageReadError LoadImage(Texture& texture, std::span<const std::uint8_t> bytes);
};

}  // namespace player
