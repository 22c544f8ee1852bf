#pragma once
// Reads a hybrid manifest from its plain bytes (the binary object format) for the data stages.
// The bytes are outside input: anything that is not a manifest with the required MD5 text yields
// null, never an exception. The update and the local pair need HashOut (it names the data version);
// the loading of the code images needs HashIn. Pure function, safe on any thread.
#include <memory>

#include "data/ByteBlock.h"
#include "data/manifest/HybridManifest.h"

namespace OrvelHybrid {

enum class ManifestRequirement { HashOut, HashIn };

// Null for absent or empty bytes, bytes the binary serializer cannot read, or a manifest whose
// required hash is null or empty.
std::shared_ptr<HybridManifest> ParseHybridManifest(const ByteBlock& plain, ManifestRequirement required);

}  // namespace OrvelHybrid
