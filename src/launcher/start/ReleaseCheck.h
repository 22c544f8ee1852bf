#pragma once
// The checks of a release against its signed statement (data/manifest/ReleaseStatement.h), made
// by the update when the build configures a release key (launcher/config/ReleaseKey.h): the
// statement is for this hybrid ID, names the manifest file as downloaded and its version, and
// names the data that is about to be saved and the patch that is about to be applied. Each check
// gives the problem in one line (for the engine log and the refusal's report), or none when it
// holds. Main thread; large blocks are hashed on a worker task.
#include <optional>
#include <string>

#include "data/ByteBlock.h"
#include "data/manifest/HybridManifest.h"
#include "data/manifest/ReleaseStatement.h"
#include "player/Routine.h"

namespace OrvelHybrid::ReleaseCheck {

// The statement is for `hybridId` and names `manifestData` (the served manifest file).
std::optional<std::string> ManifestProblem(const ReleaseStatement& statement, const std::string& hybridId,
                                           const ByteBlock& manifestData);
// The statement names the version of the decrypted manifest.
std::optional<std::string> VersionProblem(const ReleaseStatement& statement, const HybridManifest& manifest);

// The SHA-256 text of `block` (hashed on a worker task; none when it cannot be had).
player::ValueRoutine<std::optional<std::string>> Sha256Of(ByteBlock block);

// The stored data about to be saved is the one the statement names.
player::ValueRoutine<std::optional<std::string>> DataProblem(ReleaseStatement statement,
                                                             ByteBlock storedData);
// The patch (as downloaded) from the release `oldHashOut` is the one the statement names.
player::ValueRoutine<std::optional<std::string>> PatchProblem(ReleaseStatement statement,
                                                              std::string oldHashOut, ByteBlock storedPatch);

}  // namespace OrvelHybrid::ReleaseCheck
