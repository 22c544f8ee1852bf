#pragma once
// `hybrid-pack build`: packs one release of the hybrid data and publishes it.
//
// From the release description and the build configuration it makes the plain data and manifest
// and their stored forms, a patch from every earlier release in the history to this one, and
// writes (below --out, for hybrid ID H):
//   android/H/          the CDN tree (CdnTree.h)
//   tester              the network diagnosis's speed probe, served at each CDN root
//   plain/H/manifest    the plain manifest record, plain/H/data the plain hybrid data
//   package/__orvm      the app package pair (or into --package-out), __orvh
// and finally adds the release to the history (default history/H below --out). With a signing key
// the CDN tree also holds the release statement, android/H/release.sig.
//
// Nothing is written in place: each output is staged beside its target, read back and verified
// in full (hashes, lengths, a trial application of every patch), and only when all of them
// verify are they moved into place. Outputs equal to what is there already are left untouched,
// so a repeated build changes nothing. A failure leaves every output as it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hybrid_pack {

struct BuildOptions {
  std::filesystem::path release;  // the release description
  std::filesystem::path config;   // the build configuration (data key and vector)
  std::filesystem::path out;
  std::optional<std::filesystem::path> history;      // default: out/history/H
  std::optional<std::filesystem::path> packageOut;   // default: out/package
  std::optional<std::string> hybridID;               // else from the description or runtimeData
  std::optional<std::filesystem::path> runtimeData;  // a RuntimeData JSON file ("_hybridID")
  std::optional<std::filesystem::path> signKey;      // an Ed25519 private key file: sign the release
  // The ELF machine of the player the release is for (EM_X86_64, EM_AARCH64); 0 for the machine
  // this tool runs on.
  std::uint16_t machine = 0;
};

struct BuildResult {
  std::string hybridID;
  std::int32_t version = 0;
  std::string hashOut;
  std::int32_t lengthOut = 0;
  std::vector<std::string> patchLines;  // the patch list, in order
  std::size_t storedPatchBytes = 0;     // all patches as served
  std::filesystem::path cdnFolder;
  std::filesystem::path historyFolder;
  bool changed = false;  // whether any output was written
  bool signedRelease = false;
};

class ReleaseBuilder {
 public:
  // Throws PackError with a message for the user on any bad input or failed output.
  static BuildResult Build(const BuildOptions& options);
};

}  // namespace hybrid_pack
