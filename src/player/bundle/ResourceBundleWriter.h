#pragma once
// Builds a resource bundle file (layout: BundleFormat.h) for tools and tests: add assets in the
// order they should appear, then write the file. Any thread; one writer per thread.
#include <cstdint>
#include <string>
#include <vector>

#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"

namespace player {

class ResourceBundleWriter {
 public:
  // Each Add throws std::invalid_argument for an empty or repeated name.
  ResourceBundleWriter& AddTextAsset(const std::string& name, std::vector<std::uint8_t> bytes);
  ResourceBundleWriter& AddTextAsset(const std::string& name, const std::string& text);
  ResourceBundleWriter& AddScene(const std::string& name, const SceneDescription& scene);
  ResourceBundleWriter& AddObjectTemplate(const std::string& name, const ObjectDescription& object);

  // The file bytes (see BundleFormat::Serialize for what it refuses).
  std::vector<std::uint8_t> ToBytes() const;
  // Writes the file with FileSystem::WriteAtomically, so a reader sees the old file or the whole
  // new one. Throws std::system_error (the errno, and the text of the call that failed) when that
  // fails.
  void WriteToFile(const std::string& path) const;

 private:
  ResourceBundleWriter& Add(BundleAssetKind kind, const std::string& name, std::vector<std::uint8_t> payload);
  std::vector<BundleRecord> _records;
};

}  // namespace player
