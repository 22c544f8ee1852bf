// hybrid-pack keygen: makes the Ed25519 key pair that signs releases.
#include <openssl/crypto.h>

#include <cerrno>
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "PackError.h"
#include "PackFiles.h"
#include "data/crypto/Base64.h"
#include "data/crypto/Ed25519.h"
#include "player/FileSystem.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack keygen --out KEYFILE\n"
    "\n"
    "Makes an Ed25519 key pair for signing releases (hybrid-pack build --sign KEYFILE). The\n"
    "private key goes to KEYFILE (PEM, mode 0600; an existing file is never replaced) and is\n"
    "never printed; keep it with the team like the data key. The public key, standard Base64,\n"
    "goes to KEYFILE.pub and is printed: it is the build configuration's \"releasePublicKey\".\n"
    "Exit status: 0 made, 1 a file cannot be written (or KEYFILE exists), 2 bad usage.\n";

int Keygen(CommandArgs args) {
  const ParsedArgs parsed = ParseArgs(args, {"out"});
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.positionals.empty())
    throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
  const fs::path keyFile = parsed.Required("out");
  // The suffix is appended, not exchanged for the extension: "team.pem" gives "team.pem.pub".
  const fs::path publicFile = keyFile.string() + ".pub";

  const OrvelHot::Ed25519PrivateKey key = OrvelHot::Ed25519PrivateKey::Generate();
  std::string pem = key.ToPem();
  player::FileSystem& files = player::FileSystem::Current();
  // The file is created with mode 0600 from the start, so there is no moment at which it exists
  // with wider permissions. Creation fails if the path is taken, which protects an older key.
  const player::FileResult written = files.WriteNewFile(keyFile.string(), player::TextBytes(pem), 0600);
  // Wiped before the result is looked at, so that the error paths below also leave no PEM text in
  // this string.
  OPENSSL_cleanse(pem.data(), pem.size());
  if (!written) {
    if (written.Errno() == EEXIST)
      throw PackError(keyFile.string() + " already exists: keygen never replaces a key file");
    throw PackError(written.Error());
  }
  const std::string publicKey = OrvelHot::Base64::Encode(key.PublicKey());
  try {
    // Unlike the private key, an old .pub file may be replaced. If this write fails the new
    // private key is removed, as otherwise a second run with the same KEYFILE would stop at
    // "already exists".
    WriteFileReplacing(publicFile, player::TextBytes(publicKey + "\n"));
  } catch (const PackError&) {
    (void)files.Remove(keyFile.string());  // a private key without its public half is of no use
    throw;
  }
  std::printf("private key: %s (keep it private)\npublic key:  %s\nreleasePublicKey: %s\n", keyFile.c_str(),
              publicFile.c_str(), publicKey.c_str());
  return 0;
}

}  // namespace

int KeygenCommand(CommandArgs args) {
  return RunCommand("keygen", kUsage, &Keygen, args);
}

}  // namespace hybrid_pack
