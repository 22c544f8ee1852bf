/*
 * Makes picture files in memory and changes the size they declare. GradientPixels gives the
 * pixels, EncodePng and EncodeJpeg turn them into files, and WithPngSize and WithJpegSize
 * overwrite the size fields in a copy while leaving the picture data alone, so the declared size
 * need not fit the content.
 */
#include "support/PictureFiles.h"

#include <turbojpeg.h>

#include <fstream>
#include <stdexcept>

#include "player/bundle/BundleFormat.h"
#include "player/image/PngWriter.h"

namespace testsupport {

std::vector<std::uint8_t> GradientPixels(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each cast keeps the low eight bits: at x 200, y 100 the pixel is 200, 100, 44, 255.
      rgba[i++] = static_cast<std::uint8_t>(x);
      rgba[i++] = static_cast<std::uint8_t>(y);
      rgba[i++] = static_cast<std::uint8_t>(x + y);
      rgba[i++] = 255;
    }
  }
  return rgba;
}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int width, int height) {
  return player::PngWriter::EncodeRgba8(rgba, width, height);
}

std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgba, int width, int height) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows without padding, so rgba must hold width × height × 4 bytes. out
  // starts null, so the library allocates the buffer, which is freed below before the throw.
  const int failed =
      tjCompress2(handle, rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, TJSAMP_444, 95, 0);
  std::vector<std::uint8_t> bytes;
  if (!failed) bytes.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  if (failed) throw std::runtime_error("JPEG encoding failed");
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> WithPngSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                      std::uint32_t height) {
  // Signature (8), IHDR length (4), "IHDR" (4), width (4), height (4), ... CRC over type + data.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    png[at] = static_cast<std::uint8_t>(v >> 24);
    png[at + 1] = static_cast<std::uint8_t>(v >> 16);
    png[at + 2] = static_cast<std::uint8_t>(v >> 8);
    png[at + 3] = static_cast<std::uint8_t>(v);
  };
  // The size goes in before the CRC, which covers it: 17 bytes from offset 12, with the CRC itself
  // at 29. The input must hold at least 33 bytes.
  put32(16, width);
  put32(20, height);
  // The same CRC-32 as the bundle files use.
  put32(29, player::BundleFormat::Crc32(std::span<const std::uint8_t>(png.data() + 12, 17)));
  return png;
}

std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                       std::uint16_t height) {
  // Walks the segments from just after the two-byte start marker. A length counts its own two
  // bytes but not the marker, so a segment at 2 with length 16 puts the next at 20.
  for (std::size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) throw std::runtime_error("JPEG marker expected");
    const std::uint8_t marker = jpeg[i + 1];
    const std::size_t length = static_cast<std::size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    // These mark baseline, extended and progressive frames.
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      // Length (2), precision (1), height (2), width (2).
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
    i += 2 + length;
  }
  throw std::runtime_error("no JPEG frame header");
}

}  // namespace testsupport
