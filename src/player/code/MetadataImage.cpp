/*
 * Reads and writes metadata images. Parse walks the header from front to back, each length check
 * keeping the next read inside the bytes, and compares the body's digest last. Build writes the
 * same fields in the same order under the same name rules, so that Parse accepts its result.
 */
#include "player/code/MetadataImage.h"

#include <openssl/evp.h>

#include <cstring>
#include <limits>
#include <stdexcept>

#include "player/bundle/BundleFormat.h"

namespace player {

namespace {
std::optional<MetadataImage> Refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}
// The caller checks the range first. The lowest byte comes first: the bytes 34 12 (hex) with size
// 2 give 0x1234.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
  return v;
}
}  // namespace

std::array<std::uint8_t, 32> MetadataImage::Sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    // Parse lets this through, so a digest that cannot be computed is an exception there, not a
    // refused image.
    throw std::runtime_error("SHA-256 failed");
  }
  return digest;
}

std::optional<MetadataImage> MetadataImage::Parse(std::span<const std::uint8_t> bytes, std::string* why) {
  // Comes first so that the magic and the name length can be read and the subtraction of
  // kFixedBytes below cannot wrap.
  if (bytes.size() < kFixedBytes) return Refuse(why, "shorter than a metadata image header");
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Refuse(why, "wrong magic");
  const std::size_t nameLength = static_cast<std::size_t>(ReadLe(bytes, 8, 2));
  if (nameLength == 0 || nameLength > kMaxNameBytes) return Refuse(why, "bad image name length");
  // With 50 bytes, 50 - 46 leaves at most 4 for the name. Once this holds, the body length and
  // digest fields after the name lie inside the bytes too.
  if (nameLength > bytes.size() - kFixedBytes) return Refuse(why, "image name past the end");
  const auto name = bytes.subspan(10, nameLength);
  if (!BundleFormat::IsValidUtf8(name)) return Refuse(why, "image name is not UTF-8");
  const std::size_t at = 10 + nameLength;
  const std::uint64_t bodyLength = ReadLe(bytes, at, 4);
  const std::size_t bodyAt = at + 4 + 32;
  // For 60 bytes and a 4-byte name, at is 14 and bodyAt is 50, so the body length must be 10.
  if (bodyLength != bytes.size() - bodyAt) return Refuse(why, "body length does not match the image size");
  MetadataImage image;
  image.imageName.assign(name.begin(), name.end());
  std::memcpy(image.bodySha256.data(), bytes.data() + at + 4, image.bodySha256.size());
  image.body = bytes.subspan(bodyAt);
  if (Sha256(image.body) != image.bodySha256) return Refuse(why, "body SHA-256 differs");
  return image;
}

std::vector<std::uint8_t> MetadataImage::Build(const std::string& imageName,
                                               std::span<const std::uint8_t> body) {
  const auto* name = reinterpret_cast<const std::uint8_t*>(imageName.data());
  if (imageName.empty() || imageName.size() > kMaxNameBytes ||
      !BundleFormat::IsValidUtf8({name, imageName.size()}))
    throw std::invalid_argument("bad metadata image name");
  // The length field has 4 bytes; put would silently cut off the high bits of a larger value.
  if (body.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("metadata body too large");
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  auto put = [&out](std::uint64_t v, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(imageName.size(), 2);
  out.insert(out.end(), name, name + imageName.size());
  put(body.size(), 4);
  const auto digest = Sha256(body);
  out.insert(out.end(), digest.begin(), digest.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace player
