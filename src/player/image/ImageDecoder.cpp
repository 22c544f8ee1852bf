/*
 * Picks a reader by the signature at the start of the bytes and returns that reader's verdict, so
 * a broken PNG is not retried as a JPEG.
 */
#include "player/image/ImageDecoder.h"

#include "player/image/JpegReader.h"
#include "player/image/PngReader.h"

namespace player {

ImageReadError ImageDecoder::LoadImage(Texture& texture, std::span<const std::uint8_t> bytes) {
  if (PngReader::LooksLikePng(bytes)) return PngReader::Read(bytes, texture);
  if (JpegReader::LooksLikeJpeg(bytes)) return JpegReader::Read(bytes, texture);
  return std::string("not a PNG or JPEG file");
}

}  // namespace player
