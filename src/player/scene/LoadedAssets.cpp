#include "player/scene/LoadedAssets.h"

namespace player {

std::vector<LoadedAssets::Entry>& LoadedAssets::Entries() {
  static std::vector<Entry> entries;
  return entries;
}

void LoadedAssets::Keep(std::uint64_t bundleId, std::shared_ptr<const void> asset) {
  if (!asset) return;
  for (const auto& entry : Entries())
    if (entry.asset == asset) return;
  Entries().push_back(Entry{bundleId, std::move(asset)});
}

void LoadedAssets::ReleaseBundle(std::uint64_t bundleId) {
  std::erase_if(Entries(), [bundleId](const Entry& e) { return e.bundleId == bundleId; });
}

std::size_t LoadedAssets::ReleaseUnreferenced() {
  // Main thread only, so no other thread can take a new reference between the test and the drop.
  return std::erase_if(Entries(), [](const Entry& e) { return e.asset.use_count() == 1; });
}

std::size_t LoadedAssets::Count() {
  return Entries().size();
}

}  // namespace player
