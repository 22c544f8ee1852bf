#pragma once
// The signing side of release statements (data/manifest/ReleaseStatement.h): the team's private
// key file, as `hybrid-pack keygen` writes it, and the statement of a release as it is served.
// The key never appears in a message. Main thread.
#include <filesystem>
#include <vector>

#include "CdnTree.h"
#include "HybridRelease.h"
#include "data/crypto/Ed25519.h"
#include "data/manifest/ReleaseStatement.h"

namespace hybrid_pack {

// Reads an Ed25519 private key file (PEM). Throws PackError when it cannot be read or holds no
// such key; warns on stderr when other users may read it.
OrvelHot::Ed25519PrivateKey LoadSigningKey(const fs::path& keyFile);

// The statement of `latest` as served with `patches` (in patch-list order).
OrvelHybrid::ReleaseStatement StatementOf(const std::string& hybridID, const HybridRelease& latest,
                                          const std::vector<ServedPatch>& patches);

}  // namespace hybrid_pack
