/*
 * Turns plain manifest bytes into an object through two gates: the bytes must deserialize, and the
 * one hash picked by `required` must hold text.
 */
#include "launcher/start/ManifestParser.h"

#include "data/changelist/BinarySerializer.h"

namespace OrvelHybrid {

std::shared_ptr<HybridManifest> ParseHybridManifest(const ByteBlock& plain, ManifestRequirement required) {
  if (!plain || plain->empty()) return nullptr;
  std::shared_ptr<HybridManifest> manifest =
      ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(*plain);
  if (!manifest) return nullptr;
  const std::optional<std::string>& hash =
      required == ManifestRequirement::HashOut ? manifest->HashOut() : manifest->HashIn();
  // The other hash is not looked at, so a caller that needs both must test it itself.
  if (!hash || hash->empty()) return nullptr;
  return manifest;
}

}  // namespace OrvelHybrid
