#pragma once
// One release of the hybrid data in all its forms: the plain data (the metadata images, then the
// code images, back to back in loading order), its manifest record in the binary object format,
// and the stored (encrypted) forms of both. A release is always consistent: both ways of making
// one check every invariant the launcher relies on (lengths and MD5 texts of both forms, every
// item inside the data) and throw PackError otherwise. Plain value; any thread, though MD5
// hashing goes through MD5Helper, which one thread at a time may use.
#include <cstdint>
#include <memory>
#include <string>

#include "PackFiles.h"
#include "ReleaseDescription.h"
#include "StoredFormCipher.h"
#include "data/manifest/HybridManifest.h"

namespace hybrid_pack {

struct HybridRelease {
  Bytes plainData;
  Bytes plainManifest;
  Bytes storedData;
  Bytes storedManifest;
  std::shared_ptr<const OrvelHybrid::HybridManifest> manifest;

  std::int32_t Version() const { return manifest->Version(); }
  const std::string& HashOut() const { return *manifest->HashOut(); }
  std::int32_t LengthOut() const { return manifest->LengthOut(); }

  // Reads the images the description lists and packs them. Throws PackError for an image file
  // that is missing, unreadable or empty, a metadata image that is not intact, a code image the
  // loader of the player for ELF machine `machine` would refuse (CodeImageLoader's own header
  // rule), two metadata images for the same compiled image, or data too large for the manifest's
  // 32-bit lengths.
  static HybridRelease Pack(const ReleaseDescription& description, const StoredFormCipher& cipher,
                            std::uint16_t machine);
  // A release from its plain manifest and plain data (a history entry, an output read back),
  // checked against each other and against the stored form the cipher gives; `what` names the
  // source in messages.
  static HybridRelease FromPlain(Bytes plainManifest, Bytes plainData, const StoredFormCipher& cipher,
                                 const std::string& what);
  // The manifest in `plainManifest`, or a PackError when it is not a readable manifest record.
  static std::shared_ptr<const OrvelHybrid::HybridManifest> ParseManifest(const Bytes& plainManifest,
                                                                          const std::string& what);
};

}  // namespace hybrid_pack
