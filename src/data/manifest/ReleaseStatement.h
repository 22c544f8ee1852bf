#pragma once
// The signed statement of one release, served beside its manifest as "<hybrid ID>/release.sig":
// which hybrid ID and manifest version it is for, the SHA-256 of the served manifest and data
// files, and of each served patch, and an Ed25519 signature over those lines. The content tool
// writes it (hybrid-pack build --sign); a launcher configured with the release key refuses a
// release whose statement is missing, does not verify, or does not match what it downloaded.
//
// The form, byte for byte (docs/release-statement.md), ASCII lines each ended by one line feed:
//
//   HYBRID-RELEASE-STATEMENT 1
//   id <hybrid ID>
//   version <the manifest's _version, decimal>
//   m <SHA-256 of the served manifest file>
//   h <SHA-256 of the served data file>
//   patch <old _hashOut> <SHA-256 of the served patch>      (one per patch, in patch-list order)
//   signature <Ed25519 signature of every byte before this line>
//
// Hashes and the signature are upper-case hexadecimal (64 and 128 digits). Reading is strict:
// any other line, a byte after the signature's line feed, or a field out of form refuses the
// whole statement. A value type; any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/crypto/Ed25519.h"

namespace OrvelHybrid {

struct ReleaseStatementRead;

struct ReleaseStatement {
  static constexpr const char* kFileName = "release.sig";
  // No statement of ours comes near this size (about 100 bytes per patch).
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

  std::string hybridId;
  std::int32_t version = 0;
  std::string manifestSha256;
  std::string dataSha256;
  std::vector<std::pair<std::string, std::string>> patches;  // old _hashOut, SHA-256 of the patch

  // The SHA-256 text the statement gives for the patch from the release with `oldHashOut`.
  std::optional<std::string> PatchSha256(std::string_view oldHashOut) const;

  // The lines before the signature: the bytes that are signed.
  std::string SignedText() const;
  // The whole file: SignedText() and its signature line.
  std::string Sign(const OrvelHot::Ed25519PrivateKey& key) const;

  // Reads a served statement and checks its signature under `key`.
  static ReleaseStatementRead Read(std::span<const std::uint8_t> bytes,
                                   const OrvelHot::Ed25519::PublicKey& key);

  bool operator==(const ReleaseStatement&) const = default;
};

struct ReleaseStatementRead {
  std::optional<ReleaseStatement> statement;  // set when it verified
  std::string problem;                        // else why not, in one line
};

}  // namespace OrvelHybrid
