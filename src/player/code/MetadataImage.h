#pragma once
// A metadata image: the metadata of one image of already compiled code, handed to
// CodeImageLoader::LoadMetadataForAOTAssembly to supplement that code.
//
// Layout (integers little-endian, no padding; also in docs/code-images.md):
//
//   offset  size  field
//   0       8     magic "ORVMETA1"
//   8       2     image name length L, uint16, 1 to kMaxNameBytes
//   10      L     image name, UTF-8 (the compiled image it belongs to, e.g. "Game.Logic")
//   10+L    4     body length B, uint32
//   14+L    32    SHA-256 of the body
//   46+L    B     body: the metadata itself, opaque to the loader
//   the image ends right after the body.
//
// The bytes come out of the hybrid data, so every field is checked: magic, name length against
// the bytes left, name as UTF-8, body length against the bytes left (exactly, nothing may
// follow) and the body's SHA-256. Pure functions; safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace player {

struct MetadataImage {
  static constexpr char kMagic[8] = {'O', 'R', 'V', 'M', 'E', 'T', 'A', '1'};
  static constexpr std::size_t kMaxNameBytes = 1024;
  static constexpr std::size_t kFixedBytes = 8 + 2 + 4 + 32;

  std::string imageName;
  std::array<std::uint8_t, 32> bodySha256{};
  // The body where it lies in the parsed bytes: valid while those are. The loader keeps only the
  // name and digest, so a 16 MiB body is checked in place rather than copied first.
  std::span<const std::uint8_t> body;

  // None when the bytes are not a whole, intact metadata image (reason in `why` when given).
  static std::optional<MetadataImage> Parse(std::span<const std::uint8_t> bytes, std::string* why = nullptr);
  // The body would point into a block about to go.
  static std::optional<MetadataImage> Parse(std::vector<std::uint8_t>&& bytes,
                                            std::string* why = nullptr) = delete;
  // The bytes of an image for `imageName` with `body` (tools and tests). Throws
  // std::invalid_argument for a name the layout refuses.
  static std::vector<std::uint8_t> Build(const std::string& imageName, std::span<const std::uint8_t> body);
  static std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
};

}  // namespace player
