/*
 * Keeps two replaceable functions, one for metadata and one for code, that by default pass an
 * image to the player's loader.
 */
#include "launcher/start/CodeImageHandOver.h"

#include "player/code/CodeImageLoader.h"

namespace OrvelHybrid {

namespace {
CodeImageHandOver::MetadataLoader RealMetadataLoader() {
  return [](const Bytes& image) {
    return player::CodeImageLoader::LoadMetadataForAOTAssembly(image, player::CodeImageLoader::kSuperSetMode);
  };
}
CodeImageHandOver::CodeLoader RealCodeLoader() {
  return [](const Bytes& image) { player::CodeImageLoader::LoadCodeImage(image); };
}
}  // namespace

// Returns a reference, so assigning to the result replaces the loader for later calls.
CodeImageHandOver::MetadataLoader& CodeImageHandOver::LoadMetadata() {
  static MetadataLoader loader = RealMetadataLoader();
  return loader;
}

CodeImageHandOver::CodeLoader& CodeImageHandOver::LoadCode() {
  static CodeLoader loader = RealCodeLoader();
  return loader;
}

// Assigns through the same references, discarding whatever replacements were set.
void CodeImageHandOver::Reset() {
  LoadMetadata() = RealMetadataLoader();
  LoadCode() = RealCodeLoader();
}

}  // namespace OrvelHybrid
