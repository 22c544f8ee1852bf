#pragma once
// The content the benchmark measures, made by the program from fixed seeds with the project's
// own writers: a code-image-like plain block of about 64 MiB cut into metadata images, a second
// release that differs from it by 1% of scattered bytes and 2 MiB of inserted new bytes, the
// stored forms (encrypted with a data key of the run), manifests and the patch between them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/ByteBlock.h"
#include "data/manifest/HybridManifest.h"

namespace bench {

using OrvelHybrid::Bytes;

// Deterministic pseudo-random numbers (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : _state(seed) {}
  std::uint64_t Next();
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t _state;
};

// Bytes that look like compiled code: 32-bit instruction words from a few hundred templates of
// skewed frequency, each with register and immediate fields, and short runs of literal data.
Bytes CodeLikeBytes(std::size_t size, std::uint64_t seed);

// One data version in all the forms the launcher meets.
struct Release {
  std::vector<Bytes> bodies;  // metadata bodies of the images
  Bytes plain;                // the images back to back
  Bytes stored;               // plain, encrypted
  std::shared_ptr<OrvelHybrid::HybridManifest> manifest;
  Bytes storedManifest;
  std::string HashOut() const { return manifest->HashOut().value_or(""); }
};

// Configures a data key and vector made from `seed` (HybridDataCryptor::Configure) and returns
// the build-configuration text that carries them.
std::string ConfigureDataKey(std::uint64_t seed);

// Builds images named "Bench.Image.<i>" from the bodies, then every other form.
Release MakeRelease(std::vector<Bytes> bodies);
// Release 2's bodies: each of release 1's with 1% of its bytes changed at scattered places and
// its share of `inserted` new code-like bytes put in at a few places.
std::vector<Bytes> NextBodies(const std::vector<Bytes>& bodies, std::size_t inserted, std::uint64_t seed);

// The stored form of any block (the configured key).
Bytes Encrypt(const Bytes& plain);

}  // namespace bench
