/*
 * Compares a release statement with what was downloaded, where an empty optional means success and
 * a text names the mismatch. The manifest takes two calls because its hash covers the served bytes
 * while its version is known only after decryption. Data and patch go through Sha256Of, and a hash
 * that cannot be had counts as a mismatch, so these checks fail closed.
 */
#include "launcher/start/ReleaseCheck.h"

#include "data/crypto/Sha256.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid::ReleaseCheck {

namespace {
// Blocks up to this size are hashed at once on the main thread (well under a millisecond).
constexpr std::size_t kMainThreadHashLimit = std::size_t{1} << 20;
}  // namespace

std::optional<std::string> ManifestProblem(const ReleaseStatement& statement, const std::string& hybridId,
                                           const ByteBlock& manifestData) {
  if (statement.hybridId != hybridId)
    return "the release statement is for hybrid ID \"" + statement.hybridId + "\", not \"" + hybridId + "\"";
  // The null test must come first, since the hash dereferences the block. This hash is computed on
  // the calling thread whatever the size.
  if (!manifestData || OrvelHot::Sha256::Text(*manifestData) != statement.manifestSha256)
    return "the manifest does not match its release statement";
  return std::nullopt;
}

std::optional<std::string> VersionProblem(const ReleaseStatement& statement, const HybridManifest& manifest) {
  // Only equality passes: a statement for version 7 refuses a manifest of version 8 as well as one
  // of version 6.
  if (statement.version == manifest.Version()) return std::nullopt;
  return "the release statement is for version " + std::to_string(statement.version) +
         ", the manifest is version " + std::to_string(manifest.Version());
}

player::ValueRoutine<std::optional<std::string>> Sha256Of(ByteBlock block) {
  if (!block) co_return std::nullopt;
  // A block of exactly 1048576 bytes is still hashed here; one byte more goes to a worker.
  if (block->size() <= kMainThreadHashLimit) co_return OrvelHot::Sha256::Text(*block);
  std::shared_ptr<player::Task<std::string>> task;
  try {
    // The lambda captures its own `block`, so the worker does not depend on this routine's frame.
    task = player::WorkerPool::Shared().Run<std::string>([block] { return OrvelHot::Sha256::Text(*block); });
  } catch (...) {
    co_return std::nullopt;  // no task to hash on: the check fails
  }
  const player::TaskWaitResult hashed = co_await player::WaitForTask(task);
  // The result is read only after a finished task; any other outcome of the wait gives no hash.
  if (!hashed.Done()) co_return std::nullopt;
  co_return std::move(task->Result());
}

// The statement is taken by value because it is read again after the wait, when a caller's
// reference might be gone.
player::ValueRoutine<std::optional<std::string>> DataProblem(ReleaseStatement statement,
                                                             ByteBlock storedData) {
  const std::optional<std::string> sha = co_await Sha256Of(std::move(storedData));
  if (sha && *sha == statement.dataSha256) co_return std::nullopt;
  co_return std::string("the data does not match its release statement");
}

player::ValueRoutine<std::optional<std::string>> PatchProblem(ReleaseStatement statement,
                                                              std::string oldHashOut, ByteBlock storedPatch) {
  const std::optional<std::string> expected = statement.PatchSha256(oldHashOut);
  // An unlisted old version is reported before the patch is hashed.
  if (!expected) co_return "the release statement names no patch from " + oldHashOut;
  const std::optional<std::string> sha = co_await Sha256Of(std::move(storedPatch));
  if (sha && *sha == *expected) co_return std::nullopt;
  co_return "the patch from " + oldHashOut + " does not match its release statement";
}

}  // namespace OrvelHybrid::ReleaseCheck
