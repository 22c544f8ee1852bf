#pragma once
// The tree of one hybrid ID on the CDN, as `hybrid-pack build` writes it and the launcher reads it:
//
//   m                 stored form of the latest manifest
//   h                 stored form of the latest hybrid data
//   patch/__list      one line per patch: old _hashOut@-@old _lengthOut@-@patch MD5@-@patch length
//   patch/<old hash>  stored form of a BSDIFF40 patch from that release's plain data to the latest
//   release.sig       the signed release statement (data/manifest/ReleaseStatement.h), when signed
//
// The patch MD5 and length are those of the patch file as served (stored form); lines end with a
// line feed and are ordered by the old release's version. Any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HybridRelease.h"
#include "StoredFormCipher.h"
#include "data/crypto/Ed25519.h"

namespace hybrid_pack {

// A patch from an earlier release to the latest, in the form it is served.
struct ServedPatch {
  std::string oldHashOut;
  std::int32_t oldLengthOut = 0;
  std::int32_t oldVersion = 0;
  Bytes stored;
};

// An earlier release as the check of a tree needs it: its stored length and its history folder.
struct EarlierRelease {
  std::int32_t lengthOut = 0;
  std::filesystem::path historyFolder;
};

// What a signed tree's statement must be: for this hybrid ID, signed by the key of this public key.
struct SignedBy {
  std::string hybridID;
  OrvelHot::Ed25519::PublicKey key;
};

class CdnTree {
 public:
  static std::string PatchListLine(const ServedPatch& patch);
  static std::string PatchListText(const std::vector<ServedPatch>& patches);
  // The diagnosis's speed probe served beside the platform folder: kTesterBytes of fixed text.
  static Bytes TesterText();

  // Writes the tree into the existing, empty folder `folder`; with `statement`, also release.sig.
  static void Write(const std::filesystem::path& folder, const HybridRelease& latest,
                    const std::vector<ServedPatch>& patches,
                    const std::optional<std::string>& statement = {});
  // Reads the tree in `folder` back and checks it the way the launcher will use it: the manifest
  // and data decrypt to the latest release, whose hashes and lengths they match; the patch list
  // has exactly one well-formed line per earlier release; each patch file matches its line, and
  // applying it to that release's plain data (read from its history folder) gives the latest plain
  // data. With `signedBy`, release.sig verifies under its key and names exactly the served
  // manifest, data and patches. Nothing else may be in the tree. Throws PackError naming the
  // first fault.
  static void Verify(const std::filesystem::path& folder, const HybridRelease& latest,
                     const StoredFormCipher& cipher, const std::map<std::string, EarlierRelease>& earlier,
                     const std::optional<SignedBy>& signedBy = {});
};

}  // namespace hybrid_pack
