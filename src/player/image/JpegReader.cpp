/*
 * Decodes in stages: check the marker, read the header, check the size, reallocate the texture,
 * then decompress straight into its pixels. Up to the reallocation a failure leaves the texture
 * untouched. One TurboJPEG handle serves both the header and the data step and also holds the
 * error text, so messages are built while it is still open.
 */
#include "player/image/JpegReader.h"

#include <turbojpeg.h>

#include <cstring>
#include <limits>
#include <memory>

namespace player {

namespace {

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Decompressor = std::unique_ptr<void, HandleCloser>;

// A null handle asks for the error that belongs to no instance, as when the instance itself could
// not be made.
std::string Message(tjhandle handle, const char* step) {
  const char* text = tjGetErrorStr2(handle);
  return std::string("JPEG ") + step + ": " + (text && *text ? text : "unknown error");
}

}  // namespace

bool JpegReader::LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

ImageReadError JpegReader::Read(std::span<const std::uint8_t> bytes, Texture& texture) {
  if (!LooksLikeJpeg(bytes)) return std::string("not a JPEG file");
  // TurboJPEG takes the length as unsigned long, which has 32 bits on 64-bit Windows; without this
  // check the casts below could cut a longer length short.
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return std::string("JPEG file too large");
  Decompressor handle(tjInitDecompress());
  if (!handle) return Message(nullptr, "setup");
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width,
                          &height, &subsampling, &colorspace) != 0) {
    return Message(handle.get(), "header");
  }
  if (width < 1 || height < 1) return std::string("JPEG header: no picture size");
  if (!Texture::SizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    return "JPEG of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels is over the budget of " + std::to_string(Texture::kPixelBudget) + " pixels";
  }
  // Must come before the decompression, which writes into these pixels. The pitch of 0 passed
  // there means tightly packed rows of width * 4 bytes.
  texture.Reallocate(width, height);
  // A progressive file with an absurd number of scans is refused instead of decoded for ever. A
  // warning (a file cut short, say) still gives the pixels that were there.
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()),
                    texture.Pixels().data(), width, 0, height, TJPF_RGBA, TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(handle.get()) == TJERR_FATAL) {
    return Message(handle.get(), "data");
  }
  return std::nullopt;
}

}  // namespace player
