#pragma once
// The most bytes the launcher takes in for each of its downloads. Every body that comes from
// outside has a limit: a download over it is stopped at once and fails its operator with the
// request's text ("The answer body is over N bytes"), and its buffer never reserves past the limit.
//
//   SSO query answer          1 MiB, WebRequest::kSsoAnswerMaxBytes (the probe answer and the
//                             error-report answer have the same limit)
//   patch list                1 MiB
//   latest manifest           the build configuration's "manifestMaxBytes", default 4 MiB
//   patch                     the length its patch-list line gives
//   hybrid data               the latest manifest's stored length; a resumed request (Range) the
//                             rest of it (HybridResumableWebDataReader.h)
//   release statement         1 MiB, ReleaseStatement::kMaxBytes
//
// Main thread only (reads the build configuration).
#include <cstdint>
#include <string>
#include <vector>

#include "player/net/WebRequest.h"

namespace OrvelHybrid {

class DownloadLimits {
 public:
  static constexpr std::uint64_t kSsoAnswerBytes = player::WebRequest::kSsoAnswerMaxBytes;
  static constexpr std::uint64_t kPatchListBytes = 1024 * 1024;
  static constexpr std::uint64_t kDefaultManifestBytes = 4 * 1024 * 1024;
  static constexpr const char* kManifestKey = "manifestMaxBytes";

  // The manifest limit of the build configuration, or the default when the key is absent. Throws
  // player::ConfigurationError with the line of ConfigurationProblems() when it is not usable.
  static std::uint64_t ManifestBytes();
  // The problem of "manifestMaxBytes" (not an integer from 1 to 2147483647) as one line naming
  // the key; empty when it is usable or absent. The start-up check reports it.
  static std::vector<std::string> ConfigurationProblems();
  // A length from a patch-list line or a manifest as a limit: at least 1 byte, so that a length
  // of 0 or below never means "no limit".
  static std::uint64_t OfLength(std::int32_t length) {
    return length > 0 ? static_cast<std::uint64_t>(length) : 1;
  }
};

}  // namespace OrvelHybrid
