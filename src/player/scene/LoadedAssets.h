#pragma once
// The assets loaded from bundles that are still in memory. Loading an asset keeps it here, so a
// second load of the same name gives the same object even after its caller let go; the bundle
// itself only remembers its assets weakly. SceneManager::UnloadUnusedAssets lets go of the
// assets that nothing outside this list holds any more. The list holds them as untyped shared
// objects: what an asset is, is the bundle's business. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

class LoadedAssets {
 public:
  static void Keep(std::uint64_t bundleId, std::shared_ptr<const void> asset);
  // Drops every asset of one bundle (its holders keep theirs).
  static void ReleaseBundle(std::uint64_t bundleId);
  // Drops the assets held by nothing but this list; returns how many went.
  static std::size_t ReleaseUnreferenced();
  static std::size_t Count();

 private:
  struct Entry {
    std::uint64_t bundleId;
    std::shared_ptr<const void> asset;
  };
  static std::vector<Entry>& Entries();
};

}  // namespace player
