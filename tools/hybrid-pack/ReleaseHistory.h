#pragma once
// The history folder of a hybrid ID: every earlier release from which the CDN offers a patch to
// the latest one. One folder per release, named by the release's `_hashOut` (the name the CDN
// gives its patch), holding the release's plain manifest record ("manifest") and its plain hybrid
// data ("data"). Hidden names (starting with ".") are skipped: the tool stages new entries under
// them. A team prunes the history by deleting entry folders; the tool adds each release it builds.
//
// Entries are outside input to a build: each is checked in full before it is used (see
// HybridRelease::FromPlain) and must have been made with the configured data key. Any thread.
#include <filesystem>
#include <string>
#include <vector>

#include "HybridRelease.h"
#include "StoredFormCipher.h"

namespace hybrid_pack {

class ReleaseHistory {
 public:
  static constexpr const char* kManifestFile = "manifest";
  static constexpr const char* kDataFile = "data";

  // The entry folders, sorted by name; none when `history` does not exist. Throws PackError for
  // an entry that is not a folder named as an MD5 text (32 upper-case hexadecimal digits).
  static std::vector<std::filesystem::path> EntryFolders(const std::filesystem::path& history);
  // Reads and checks the entry in `folder`, which must hold a release whose `_hashOut` is
  // `expectedHashOut`. Throws PackError naming the entry when it does not verify.
  static HybridRelease LoadEntry(const std::filesystem::path& folder, const std::string& expectedHashOut,
                                 const StoredFormCipher& cipher);
  // The MD5 texts of the plain data of every release in the history (each entry's _hashIn, read
  // from its plain manifest). Throws PackError for an entry whose manifest cannot be read.
  static std::vector<std::string> PlainDataHashes(const std::filesystem::path& history);
  // Writes the two entry files of `release` into the existing folder `folder`.
  static void WriteEntry(const std::filesystem::path& folder, const HybridRelease& release);
};

}  // namespace hybrid_pack
