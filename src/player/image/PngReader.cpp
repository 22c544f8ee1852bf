/*
 * Decodes a PNG in libpng's two phases: the first parses the header and fills in the size, the
 * second writes the pixels into the texture. Between them the size is checked, the output format
 * chosen and the texture reallocated.
 */
#include "player/image/PngReader.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace player {

namespace {

// Frees libpng's reading state on every path.
struct PngImage {
  png_image image;
  // libpng wants the struct zeroed and its version set before the first call. The zeroed state
  // pointer also lets the destructor run when no read has begun.
  PngImage() {
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  // A copy would hold the same libpng state and free it a second time.
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;

  std::string Message(const char* step) const {
    return std::string("PNG ") + step + ": " + (image.message[0] ? image.message : "unknown error");
  }
};

}  // namespace

bool PngReader::LooksLikePng(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

ImageReadError PngReader::Read(std::span<const std::uint8_t> bytes, Texture& texture) {
  if (!LooksLikePng(bytes)) return std::string("not a PNG file");
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) return png.Message("header");
  if (!Texture::SizeAllowed(png.image.width, png.image.height)) {
    return "PNG of " + std::to_string(png.image.width) + " x " + std::to_string(png.image.height) +
           " pixels is over the budget of " + std::to_string(Texture::kPixelBudget) + " pixels";
  }
  // Set only after the header read, which stores the file's own format here. The second phase then
  // converts grey or palette pictures, for example, to RGBA.
  png.image.format = PNG_FORMAT_RGBA;
  texture.Reallocate(static_cast<int>(png.image.width), static_cast<int>(png.image.height));
  // The row stride of 0 means tightly packed rows, top first.
  if (!png_image_finish_read(&png.image, nullptr, texture.Pixels().data(), 0, nullptr))
    return png.Message("data");
  return std::nullopt;
}

}  // namespace player
