#pragma once
// The key that signs this build's releases: "releasePublicKey" of the build configuration,
// standard Base64 of the 32 bytes of an Ed25519 public key (what `hybrid-pack keygen` prints).
// It is optional: without it the launcher takes releases as it always did and never asks for a
// release statement; with it, every latest manifest and the data saved with it must be those a
// statement signed by this key names. Main thread, once the build configuration is loaded.
#include <optional>
#include <string>
#include <vector>

#include "data/crypto/Ed25519.h"

namespace OrvelHybrid {

class ReleaseKey {
 public:
  static constexpr const char* kSetting = "releasePublicKey";

  // The configured key; none when the setting is absent (or unusable, which the start-up check
  // refuses before the launcher starts).
  static std::optional<OrvelHot::Ed25519::PublicKey> Configured();
  // What is wrong with the setting, one line naming the key (never its value); empty when it is
  // absent or usable.
  static std::vector<std::string> Problems();
};

}  // namespace OrvelHybrid
