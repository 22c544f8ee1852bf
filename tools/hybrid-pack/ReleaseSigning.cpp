/*
 * Loads the private signing key and gathers what a release statement vouches for. StatementOf
 * returns it unsigned; the caller signs it with the loaded key.
 */
#include "ReleaseSigning.h"

#include <sys/stat.h>

#include <cstdio>

#include "PackError.h"
#include "data/crypto/AesCbc.h"
#include "data/crypto/Sha256.h"

namespace hybrid_pack {

OrvelHot::Ed25519PrivateKey LoadSigningKey(const fs::path& keyFile) {
  const Bytes pem = ReadWholeFile(keyFile);
  struct stat info {};
  // The mask covers the group and other bits: mode 0600 gives 0 and stays quiet, 0640 gives 040
  // and warns. It is only a warning, and a failed stat is passed over because the key has already
  // been read.
  if (::stat(keyFile.c_str(), &info) == 0 && (info.st_mode & 077) != 0)
    std::fprintf(stderr, "hybrid-pack: warning: the key file %s can be read by other users (chmod 600 it)\n",
                 keyFile.c_str());
  try {
    return OrvelHot::Ed25519PrivateKey::FromPem(
        std::string_view(reinterpret_cast<const char*>(pem.data()), pem.size()));
  } catch (const OrvelHot::CryptoError& e) {
    throw PackError("the key file " + keyFile.string() + " cannot be used: " + e.what());
  }
}

OrvelHybrid::ReleaseStatement StatementOf(const std::string& hybridID, const HybridRelease& latest,
                                          const std::vector<ServedPatch>& patches) {
  OrvelHybrid::ReleaseStatement statement;
  statement.hybridId = hybridID;
  statement.version = latest.Version();
  // The hashes cover the stored forms, the bytes that are served, so they can be checked before
  // decrypting.
  statement.manifestSha256 = OrvelHot::Sha256::Text(latest.storedManifest);
  statement.dataSha256 = OrvelHot::Sha256::Text(latest.storedData);
  for (const auto& patch : patches)
    statement.patches.emplace_back(patch.oldHashOut, OrvelHot::Sha256::Text(patch.stored));
  return statement;
}

}  // namespace hybrid_pack
