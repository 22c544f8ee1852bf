#pragma once
// Picture files made by the tests themselves: PNG and JPEG bytes of an RGBA8 pixel block, and the
// same files with their declared size rewritten (to show a reader refusing a size before it
// allocates). Tests only; any thread.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// width × height pixels whose red channel is x, green y, blue x+y (each mod 256), alpha 255.
std::vector<std::uint8_t> GradientPixels(int width, int height);

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int width, int height);
// Baseline JPEG, quality 95, 4:4:4.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& rgba, int width, int height);

// Writes the bytes as the whole file.
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The PNG with the width and height of its header chunk replaced (and its CRC made right again).
std::vector<std::uint8_t> WithPngSize(std::vector<std::uint8_t> png, std::uint32_t width,
                                      std::uint32_t height);
// The JPEG with the width and height of its first frame header replaced.
std::vector<std::uint8_t> WithJpegSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                       std::uint16_t height);

}  // namespace testsupport
