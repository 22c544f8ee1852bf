/*
 * Turns one release description into the published outputs in four stages: load the inputs and
 * pack the release in memory, make a patch from each other release in the history, write the
 * outputs to staging paths and read them back, then commit them one after another. Until the first
 * commit an exception leaves existing outputs alone, because staged objects remove themselves when
 * dropped. The hybrid ID is settled early, since the default history folder and the CDN and plain
 * folders are named by it. One sorted patch list feeds the CDN tree, the signed statement and the
 * result.
 */
#include "ReleaseBuilder.h"

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "CdnTree.h"
#include "HybridRelease.h"
#include "PackError.h"
#include "PackFiles.h"
#include "PackNames.h"
#include "ReleaseDescription.h"
#include "ReleaseHistory.h"
#include "ReleaseSigning.h"
#include "StoredFormCipher.h"
#include "data/bsdiff/BSDiffMaker.h"
#include "player/code/CodeImageLoader.h"

namespace hybrid_pack {

namespace {

constexpr const char* kRuntimeHybridIdKey = "_hybridID";

std::string RuntimeDataHybridID(const fs::path& path) {
  const Bytes bytes = ReadWholeFile(path);
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw PackError("runtime data " + path.string() + " is not valid JSON: " + e.what());
  }
  // A root that is not an object yields end(), so [], {} and {"_hybridID": 7} all reach the same
  // error. The end() test must come first, as the iterator is dereferenced after it.
  const auto it = root.is_object() ? root.find(kRuntimeHybridIdKey) : root.end();
  if (it == root.end() || !it->is_string())
    throw PackError("runtime data " + path.string() + " has no text \"_hybridID\"");
  return it->get<std::string>();
}

// The hybrid ID from every source given; they must agree.
std::string ResolveHybridID(const BuildOptions& options, const ReleaseDescription& description) {
  std::vector<std::pair<std::string, std::string>> given;  // source, value
  if (options.hybridID) given.emplace_back("--hybrid-id", *options.hybridID);
  if (description.hybridID) given.emplace_back("the release description", *description.hybridID);
  if (options.runtimeData)
    given.emplace_back("runtime data " + options.runtimeData->string(),
                       RuntimeDataHybridID(*options.runtimeData));
  if (given.empty())
    throw PackError(
        "no hybrid ID: give --hybrid-id, \"hybridID\" in the release description, or --runtime-data");
  // The first source given is the reference for the others, so a conflict message always quotes
  // that one and the first source that differs. The folder-name check waits until one agreed value
  // is left.
  for (const auto& [source, value] : given)
    if (value != given.front().second)
      throw PackError("the hybrid ID differs: " + given.front().first + " gives \"" + given.front().second +
                      "\", " + source + " gives \"" + value + "\"");
  const std::string& id = given.front().second;
  if (!IsValidHybridID(id))
    throw PackError(
        "the hybrid ID \"" + id +
        "\" is not usable as a folder name (1 to 128 letters, digits, '_', '-', '.'; no leading '.')");
  return id;
}

// The diff runs on the plain data and only its result is encrypted: encryption hides the likeness
// between two releases that a small diff depends on. The old hash, length and version identify the
// release a patch starts from.
ServedPatch MakePatch(const HybridRelease& earlier, const HybridRelease& latest,
                      const StoredFormCipher& cipher) {
  ServedPatch patch;
  patch.oldHashOut = earlier.HashOut();
  patch.oldLengthOut = earlier.LengthOut();
  patch.oldVersion = earlier.Version();
  patch.stored = cipher.Encrypt(OrvelHot::BSDiffMaker::Make(earlier.plainData, latest.plainData));
  return patch;
}

// `path` only names the output in the message. Callers pass the final target, not the temporary
// path the bytes were read from, so the user sees a name they know.
void ExpectSame(const Bytes& written, const Bytes& expected, const fs::path& path) {
  if (written != expected) throw PackError("the written " + path.string() + " does not read back as written");
}

}  // namespace

BuildResult ReleaseBuilder::Build(const BuildOptions& options) {
  // The inputs are loaded and the patches made before the first folder is created below, so a bad
  // key, description or history entry stops the build with no output folder to clean up.
  const StoredFormCipher cipher = StoredFormCipher::FromBuildConfig(options.config);
  const std::optional<OrvelHot::Ed25519PrivateKey> signKey =
      options.signKey ? std::optional(LoadSigningKey(*options.signKey)) : std::nullopt;
  const ReleaseDescription description = ReleaseDescription::FromFile(options.release);
  const std::string hybridID = ResolveHybridID(options, description);
  const std::uint16_t machine =
      options.machine != 0 ? options.machine : player::CodeImageLoader::ThisMachine();
  const HybridRelease release = HybridRelease::Pack(description, cipher, machine);

  const fs::path historyDir = options.history.value_or(options.out / kHistoryFolder / hybridID);
  const fs::path packageDir = options.packageOut.value_or(options.out / kPackageFolder);
  const fs::path cdnParent = options.out / kPlatformFolder;
  const fs::path plainParent = options.out / kPlainFolder;

  // Every earlier release gets a patch to this one; a rebuild of this very release is skipped.
  std::vector<ServedPatch> patches;
  std::map<std::string, EarlierRelease> earlier;
  bool inHistory = false;
  for (const auto& folder : ReleaseHistory::EntryFolders(historyDir)) {
    const std::string name = folder.filename().string();
    const HybridRelease entry = ReleaseHistory::LoadEntry(folder, name, cipher);
    // An equal _hashOut counts as a rebuild only if the manifests match too. The entry then gets
    // no patch to itself and is not written to the history again.
    if (name == release.HashOut()) {
      if (entry.plainManifest != release.plainManifest)
        throw PackError("release " + std::to_string(release.Version()) +
                        " has the same data as history entry " + folder.string() + " (version " +
                        std::to_string(entry.Version()) +
                        ") but another manifest; the launcher could not tell them apart");
      inHistory = true;
      continue;
    }
    // Reached only when the hashes differ. Rebuilding version 5 with a changed image while the
    // history holds the old version 5 fails here. Only equality is tested, so an entry with a
    // higher version still gets a patch.
    if (entry.Version() == release.Version())
      throw PackError("version " + std::to_string(release.Version()) +
                      " is already in the history with other data (" + folder.string() +
                      "); give the release a new version number");
    patches.push_back(MakePatch(entry, release, cipher));
    // Keyed by _hashOut like the patches, this gives CdnTree::Verify the folder and length of the
    // release each patch starts from.
    earlier[name] = EarlierRelease{entry.LengthOut(), folder};
  }
  // Folders arrive in hash order, so versions may come as 10, 2, 9 and leave as 2, 9, 10. The hash
  // settles ties between earlier entries that share a version, which keeps the list the same on
  // each rebuild.
  std::sort(patches.begin(), patches.end(), [](const ServedPatch& a, const ServedPatch& b) {
    return std::tie(a.oldVersion, a.oldHashOut) < std::tie(b.oldVersion, b.oldHashOut);
  });

  // Stage every output beside its target.
  CreatedFolders created;
  created.Ensure(cdnParent);
  created.Ensure(plainParent);
  created.Ensure(packageDir);
  created.Ensure(historyDir);
  StagedFolder cdn(cdnParent / hybridID);
  std::optional<std::string> statement;
  std::optional<SignedBy> signedBy;
  if (signKey) {
    // Built after the sort, so the statement lists the patches in the same order as the CDN tree.
    // Verification below uses the public half of this same key; without a key both optionals stay
    // empty.
    statement = StatementOf(hybridID, release, patches).Sign(*signKey);
    signedBy = SignedBy{hybridID, signKey->PublicKey()};
  }
  CdnTree::Write(cdn.Path(), release, patches, statement);
  StagedFolder plain(plainParent / hybridID);
  ReleaseHistory::WriteEntry(plain.Path(), release);
  const Bytes testerText = CdnTree::TesterText();
  StagedFile tester(options.out / kTesterFile, testerText);
  StagedFile packageData(packageDir / kPackageData, release.storedData);
  StagedFile packageManifest(packageDir / kPackageManifest, release.storedManifest);
  std::optional<StagedFolder> historyEntry;
  if (!inHistory) {
    historyEntry.emplace(historyDir / release.HashOut());
    ReleaseHistory::WriteEntry(historyEntry->Path(), release);
  }

  // Read every staged output back and check it.
  CdnTree::Verify(cdn.Path(), release, cipher, earlier, signedBy);
  // The plain folder has the same two files as a history entry, so LoadEntry can check it. The
  // expected hash is passed in because the folder's own name is not a hash.
  const HybridRelease plainBack = ReleaseHistory::LoadEntry(plain.Path(), release.HashOut(), cipher);
  ExpectSame(plainBack.plainManifest, release.plainManifest, plain.Target() / ReleaseHistory::kManifestFile);
  ExpectSame(plainBack.plainData, release.plainData, plain.Target() / ReleaseHistory::kDataFile);
  ExpectSame(ReadWholeFile(tester.Path()), testerText, options.out / kTesterFile);
  ExpectSame(ReadWholeFile(packageData.Path()), release.storedData, packageDir / kPackageData);
  ExpectSame(ReadWholeFile(packageManifest.Path()), release.storedManifest, packageDir / kPackageManifest);
  if (historyEntry) {
    const HybridRelease entryBack =
        ReleaseHistory::LoadEntry(historyEntry->Path(), release.HashOut(), cipher);
    ExpectSame(entryBack.plainManifest, release.plainManifest,
               historyEntry->Target() / ReleaseHistory::kManifestFile);
  }

  // All verified: move into place. The data goes before the manifest that describes it.
  BuildResult result;
  // The |= operator runs its right side even when `changed` is already true; a short-circuiting ||
  // would skip the remaining commits after the first change.
  result.changed |= cdn.Commit();
  result.changed |= tester.Commit();
  result.changed |= plain.Commit();
  result.changed |= packageData.Commit();
  result.changed |= packageManifest.Commit();
  // The history entry goes last, so a commit that throws earlier does not record this release as
  // one to patch from.
  if (historyEntry) result.changed |= historyEntry->Commit();
  // From here the created folders hold outputs; without this call the destructor would still try
  // to remove them.
  created.Keep();

  result.hybridID = hybridID;
  result.signedRelease = signKey.has_value();
  result.version = release.Version();
  result.hashOut = release.HashOut();
  result.lengthOut = release.LengthOut();
  for (const auto& patch : patches) {
    result.patchLines.push_back(CdnTree::PatchListLine(patch));
    result.storedPatchBytes += patch.stored.size();
  }
  result.cdnFolder = cdn.Target();
  result.historyFolder = historyDir;
  return result;
}

}  // namespace hybrid_pack
