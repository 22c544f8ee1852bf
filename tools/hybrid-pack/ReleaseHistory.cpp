/*
 * Lists, loads and writes the release folders of a history, treating each folder's name as a claim
 * that its content must prove. EntryFolders vets the names, and LoadEntry rebuilds a release from
 * the two plain files and compares its _hashOut with the one the caller expects. Failures are
 * rethrown with the entry's path, so the user knows which folder to look at.
 */
#include "ReleaseHistory.h"

#include <algorithm>
#include <system_error>

#include "PackError.h"
#include "PackNames.h"

namespace hybrid_pack {

std::vector<fs::path> ReleaseHistory::EntryFolders(const fs::path& history) {
  std::vector<fs::path> folders;
  std::error_code ec;
  // The link itself is examined, not its target: a dangling link counts as present and is refused
  // by the next test, instead of passing for an empty history.
  if (!fs::exists(fs::symlink_status(history, ec))) return folders;
  if (!fs::is_directory(history, ec)) throw PackError("history " + history.string() + " is not a folder");
  try {
    for (const auto& entry : fs::directory_iterator(history)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) continue;
      if (!IsMD5Text(name) || !entry.is_directory())
        throw PackError("history entry " + entry.path().string() +
                        " is not a release folder (a folder named by its release's _hashOut)");
      folders.push_back(entry.path());
    }
  } catch (const fs::filesystem_error& e) {
    throw PackError("cannot list history " + history.string() + ": " + e.code().message());
  }
  // Directory iteration has no defined order; sorting makes repeated runs visit the entries alike.
  std::sort(folders.begin(), folders.end());
  return folders;
}

HybridRelease ReleaseHistory::LoadEntry(const fs::path& folder, const std::string& expectedHashOut,
                                        const StoredFormCipher& cipher) {
  const std::string what = "history entry " + folder.string();
  Bytes manifest;
  Bytes data;
  try {
    manifest = ReadWholeFile(folder / kManifestFile);
    data = ReadWholeFile(folder / kDataFile);
  } catch (const PackError& e) {
    throw PackError(what + " does not verify: " + e.what());
  }
  HybridRelease release;
  try {
    release = HybridRelease::FromPlain(std::move(manifest), std::move(data), cipher, what);
  } catch (const PackError& e) {
    throw PackError(std::string(e.what()) + " (the entry does not verify)");
  }
  // Catches a folder that was renamed or filled with another release's files, which could
  // otherwise verify on its own.
  if (release.HashOut() != expectedHashOut)
    throw PackError(what + " does not verify: it holds the release with _hashOut " + release.HashOut());
  return release;
}

// Reads the manifests only, so it needs no cipher and does not compare the hashes with the data
// files. The results follow the folder order, which is by _hashOut.
std::vector<std::string> ReleaseHistory::PlainDataHashes(const fs::path& history) {
  std::vector<std::string> hashes;
  for (const auto& folder : EntryFolders(history)) {
    const std::string what = "history entry " + folder.string();
    Bytes manifest;
    try {
      manifest = ReadWholeFile(folder / kManifestFile);
    } catch (const PackError& e) {
      throw PackError(what + " does not verify: " + e.what());
    }
    const auto parsed = HybridRelease::ParseManifest(manifest, what);
    if (!parsed->HashIn() || !IsMD5Text(*parsed->HashIn()))
      throw PackError(what + ": the manifest has no _hashIn");
    hashes.push_back(*parsed->HashIn());
  }
  return hashes;
}

void ReleaseHistory::WriteEntry(const fs::path& folder, const HybridRelease& release) {
  WriteWholeFile(folder / kManifestFile, release.plainManifest);
  WriteWholeFile(folder / kDataFile, release.plainData);
}

}  // namespace hybrid_pack
