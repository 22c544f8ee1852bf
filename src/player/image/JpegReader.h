#pragma once
// Reads a JPEG file's bytes into a texture as RGBA8, through the TurboJPEG API (errors are return
// values and message texts). The header is read first; a size over the texture pixel budget is
// refused before any pixel memory is allocated. Any thread, one texture per caller.
#include <cstdint>
#include <span>

#include "player/assets/Texture.h"
#include "player/image/ImageReadResult.h"

namespace player {

class JpegReader {
 public:
  // Whether the bytes start with a JPEG start-of-image marker.
  static bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);
  static ImageReadError Read(std::span<const std::uint8_t> bytes, Texture& texture);
};

}  // namespace player
