#pragma once
// A bundle file decoded into its assets, descriptions parsed: what the worker task hands to the
// main thread when a bundle is opened. Decoding trusts nothing in the bytes (see BundleFormat.h);
// a scene or template whose description does not parse makes the whole file "not a bundle".
// Plain values; decoded on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"

namespace player {

struct BundleContents {
  struct Entry {
    BundleAssetKind kind = BundleAssetKind::TextAsset;
    std::string name;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // text assets
    std::shared_ptr<const SceneDescription> scene;           // scenes
    std::shared_ptr<const ObjectDescription> object;         // object templates
  };
  std::vector<Entry> entries;  // in file order

  // None when the bytes are not a bundle; the reason goes to `why` when given.
  static std::optional<BundleContents> Decode(std::span<const std::uint8_t> bytes,
                                              std::string* why = nullptr);
  // Reads `path` from `offset` on (at most kMaxFileBytes) and decodes it; a non-zero `crc` must
  // equal the CRC-32 of the bytes read. None on any failure, with the reason in `why`.
  static std::optional<BundleContents> ReadFile(const std::string& path, std::uint32_t crc,
                                                std::uint64_t offset, std::string* why = nullptr);

  static constexpr std::uint64_t kMaxFileBytes = 1ull << 30;
};

}  // namespace player
