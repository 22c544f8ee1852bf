/*
 * Turns a float image into PNG bytes and, on request, a file. Write calls Encode, which quantises
 * the channels into an RGBA8 buffer and passes it to EncodeRgba8, the part that talks to libpng.
 * Encoding failures travel as exceptions up to Write, which returns their text just as it does for
 * a failed file write.
 */
#include "player/image/PngWriter.h"

#include "player/FileSystem.h"

#include <png.h>

#include <cmath>
#include <stdexcept>

namespace player {

std::uint8_t PngWriter::Quantise(float channel) {
  if (!(channel > 0)) return 0;  // also not-a-number
  // With values from 1 up gone, infinity included, the sum below stays under 256 and fits the
  // byte. A channel of 0.5 gives 127.5 + 0.5 = 128.
  if (channel >= 1) return 255;
  // Round half away from zero, as lround does, for the positive values left here.
  return static_cast<std::uint8_t>(static_cast<double>(channel) * 255.0 + 0.5);
}

std::vector<std::uint8_t> PngWriter::EncodeRgba8(std::span<const std::uint8_t> rgba, int width, int height) {
  // libpng gets only a pointer and reads height rows of width * 4 bytes from it, so a span that is
  // too short must be stopped here. A 2 x 3 picture needs 24 bytes.
  if (width > 0 && height > 0 &&
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::runtime_error("PNG encoding failed: the pixels are not width x height x 4 bytes");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first pass has no buffer and only finds the encoded size; the second writes into a vector
  // of that length and sets size to the bytes written.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + png.message);
  bytes.resize(size);
  png_image_free(&png);
  return bytes;
}

std::vector<std::uint8_t> PngWriter::Encode(const RenderTexture& image) {
  const int w = image.Width(), h = image.Height();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int row = 0; row < h; ++row) {
    const Vector4* src = image.Row(h - 1 - row);  // PNG rows run top first
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4;
    for (int x = 0; x < w; ++x) {
      out[4 * x + 0] = Quantise(src[x].x);
      out[4 * x + 1] = Quantise(src[x].y);
      out[4 * x + 2] = Quantise(src[x].z);
      out[4 * x + 3] = Quantise(src[x].w);
    }
  }
  return EncodeRgba8(pixels, w, h);
}

std::string PngWriter::Write(const RenderTexture& image, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = Encode(image);
  } catch (const std::exception& e) {
    return e.what();
  }
  const FileResult written = FileSystem::Current().WriteAtomically(path, bytes);
  return written ? "" : written.Error();
}

}  // namespace player
