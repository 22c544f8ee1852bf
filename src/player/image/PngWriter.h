#pragma once
// Writes a render target as an 8-bit RGBA PNG through libpng's simplified write interface (no
// longjmp crosses our frames). Each channel is clamped to 0..1, scaled by 255 and rounded to the
// nearest integer (not-a-number gives 0); rows are written top first. Any thread, one target each.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "player/render/RenderTexture.h"

namespace player {

class PngWriter {
 public:
  // The 8-bit value of one channel.
  static std::uint8_t Quantise(float channel);
  // The PNG file's bytes; throws std::runtime_error when libpng fails.
  static std::vector<std::uint8_t> Encode(const RenderTexture& image);
  // The PNG file of 8-bit RGBA pixels, rows top first; throws std::runtime_error when there are
  // not width x height x 4 bytes of them or libpng fails.
  static std::vector<std::uint8_t> EncodeRgba8(std::span<const std::uint8_t> rgba, int width, int height);
  // Writes the PNG to `path` (atomically, through FileSystem); returns "" or the error text.
  static std::string Write(const RenderTexture& image, const std::string& path);
};

}  // namespace player
