// hybrid-pack build: packs a release and writes the CDN tree, the package pair and the history.
#include <elf.h>

#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "ReleaseBuilder.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack build --release RELEASE.json --config BUILD_CONFIG --out DIR\n"
    "                         [--hybrid-id ID | --runtime-data RUNTIME_DATA.json]\n"
    "                         [--history DIR] [--package-out DIR] [--target x86_64|aarch64]\n"
    "                         [--sign KEYFILE]\n"
    "\n"
    "Packs the images the release description lists into the hybrid data and its manifest,\n"
    "encrypts both with the configuration's \"dataKey\" and \"dataIV\", makes a patch from every\n"
    "release in the history to this one, and writes, for hybrid ID H:\n"
    "  DIR/android/H/       the CDN tree: m, h, patch/__list, patch/<old _hashOut>\n"
    "  DIR/plain/H/         the plain manifest record and hybrid data\n"
    "  DIR/package/         the app package pair __orvm, __orvh (or --package-out)\n"
    "and adds the release to the history (default DIR/history/H). With --sign, the Ed25519 key in\n"
    "KEYFILE (hybrid-pack keygen) signs the release statement DIR/android/H/release.sig, which\n"
    "launchers configured with its \"releasePublicKey\" require. Every output is read back and\n"
    "verified before it replaces the old one; a failure leaves all outputs as they were.\n"
    "Each image is checked as the player's loader checks it: a metadata image must be intact, a\n"
    "code image an ELF shared object for the target machine (--target, default the machine this\n"
    "tool runs on); an image the loader would refuse fails the build, naming its file.\n"
    "Exit status: 0 built, 1 bad input or failed output, 2 bad usage.\n";

// Turns the command line into BuildOptions and leaves the release itself to ReleaseBuilder. It
// returns nothing but 0: bad usage and failed builds leave as exceptions, through RunCommand.
int Build(CommandArgs args) {
  // A new option has to be named here, copied into BuildOptions below and described in kUsage.
  const ParsedArgs parsed = ParseArgs(args, {"release", "config", "out", "history", "package-out",
                                             "hybrid-id", "runtime-data", "target", "sign"});
  // Help is answered before the required options are asked for, so `build --help` works without
  // --release, --config or --out.
  if (parsed.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!parsed.positionals.empty())
    throw UsageError("unexpected argument '" + parsed.positionals.front() + "'");
  BuildOptions options;
  options.release = parsed.Required("release");
  options.config = parsed.Required("config");
  options.out = parsed.Required("out");
  // An option that is not given leaves its BuildOptions member untouched, so the default set there
  // stands. How these values combine, such as hybridID with runtimeData, is not decided here.
  if (auto v = parsed.Single("history")) options.history = *v;
  if (auto v = parsed.Single("package-out")) options.packageOut = *v;
  if (auto v = parsed.Single("hybrid-id")) options.hybridID = *v;
  if (auto v = parsed.Single("runtime-data")) options.runtimeData = *v;
  if (auto v = parsed.Single("sign")) options.signKey = *v;
  // The names map to ELF e_machine values, the form in which an image header states its machine.
  // "arm64" is taken as a second spelling of "aarch64"; another word, "x86" for instance, is a
  // usage error. Without --target the default in BuildOptions stays.
  if (auto v = parsed.Single("target")) {
    if (*v == "x86_64") {
      options.machine = EM_X86_64;
    } else if (*v == "aarch64" || *v == "arm64") {
      options.machine = EM_AARCH64;
    } else {
      throw UsageError("--target takes x86_64 or aarch64, not '" + *v + "'");
    }
  }

  const BuildResult result = ReleaseBuilder::Build(options);
  // The conversions must keep matching the types in BuildResult: %d for the version and stored
  // length, %zu for the patch count and byte total. A member that changes its type needs its
  // conversion changed too, since printf does not convert.
  std::printf(
      "hybrid-pack build: release %d of %s, _hashOut %s (%d bytes stored), %zu patch(es), %zu bytes\n",
      result.version, result.hybridID.c_str(), result.hashOut.c_str(), result.lengthOut,
      result.patchLines.size(), result.storedPatchBytes);
  for (const auto& line : result.patchLines) std::printf("  %s\n", line.c_str());
  // This goes by what the builder reports, not by whether --sign was on the command line.
  if (result.signedRelease) std::printf("signed: %s/release.sig\n", result.cdnFolder.c_str());
  // "unchanged:" also ends with status 0, so a script that must tell the two cases apart has to
  // read this line.
  std::printf("%s %s\n", result.changed ? "written:" : "unchanged:", result.cdnFolder.c_str());
  return 0;
}

}  // namespace

int BuildCommand(CommandArgs args) {
  return RunCommand("build", kUsage, &Build, args);
}

}  // namespace hybrid_pack
