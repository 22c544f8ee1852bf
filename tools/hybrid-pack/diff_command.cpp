// hybrid-pack diff OLD NEW PATCH and hybrid-pack patch OLD PATCH NEW: BSDIFF40 patches of plain
// files, made with our own patch maker and applied with the launcher's patcher.
#include <algorithm>
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "PackError.h"
#include "PackFiles.h"
#include "ReleaseHistory.h"
#include "data/bsdiff/BSDiffFiles.h"
#include "data/util/MD5Helper.h"

namespace hybrid_pack {

namespace {

constexpr const char* kDiffUsage =
    "usage: hybrid-pack diff OLD NEW PATCH\n"
    "\n"
    "Writes to PATCH the BSDIFF40 patch that turns the file OLD into the file NEW. The files are\n"
    "plain (not encrypted); PATCH is replaced only once it is complete, and only when it is a\n"
    "regular file or absent.\n"
    "Exit status: 0 written, 1 a file cannot be read or written, 2 bad usage.\n";

constexpr const char* kPatchUsage =
    "usage: hybrid-pack patch OLD PATCH NEW [--history DIR]\n"
    "\n"
    "Applies the BSDIFF40 patch in PATCH to the file OLD and writes the result to NEW. The files\n"
    "are plain (not encrypted); NEW is replaced only once it is complete, and only when it is a\n"
    "regular file or absent.\n"
    "A BSDIFF40 patch carries no checksum of the file it was made from: applied to another file\n"
    "(an empty or damaged one, say) it still gives a result, a wrong one, without any error. With\n"
    "--history DIR, a release history as `build` keeps it, OLD must be the plain data of one of\n"
    "its releases (its MD5 equal to that release's _hashIn), or nothing is written.\n"
    "Exit status: 0 written, 1 a file cannot be read or written, the patch does not apply or OLD\n"
    "is no release of the history, 2 bad usage.\n";

// The three positional paths in command-line order, and the --history value for a command that
// takes one. The output is paths[2] in both commands; paths[1] is the new file for diff and the
// patch for patch.
struct Files {
  std::vector<std::string> paths;
  std::optional<std::string> history;
};

// The parsing shared by both commands. An empty result means that help was printed and the caller
// should end with status 0; a wrong number of files throws instead.
std::optional<Files> ThreeFiles(CommandArgs args, const char* usage,
                                std::initializer_list<std::string_view> options) {
  const ParsedArgs parsed = ParseArgs(args, options);
  if (parsed.help) {
    std::fputs(usage, stdout);
    return std::nullopt;
  }
  if (parsed.positionals.size() != 3) throw UsageError("expected three files");
  Files files{parsed.positionals, std::nullopt};
  // The history is asked for only when the calling command declared that option, so for diff it
  // stays empty.
  if (std::find(options.begin(), options.end(), "history") != options.end())
    files.history = parsed.Single("history");
  return files;
}

// The file at `old` must be the plain data of a release of `history`.
void CheckKnownOldData(const std::string& old, const std::string& history) {
  const std::vector<std::string> known = ReleaseHistory::PlainDataHashes(history);
  // An empty history is an error of its own: with nothing to compare against, the check the user
  // asked for could not be made, and the message below would wrongly blame the file.
  if (known.empty())
    throw PackError("the history " + history + " holds no release to check " + old + " against");
  std::string md5;
  try {
    // File2MD5 reports a failed read by exception; it is turned into a PackError that names the
    // file.
    md5 = MD5Helper::File2MD5(old);
  } catch (const std::exception& e) {
    throw PackError("cannot read " + old + ": " + e.what());
  }
  if (std::find(known.begin(), known.end(), md5) == known.end())
    throw PackError(old + " (MD5 " + md5 + ") is not the plain data of any release in the history " +
                    history + ": the patch would give a wrong result");
}

int Diff(CommandArgs args) {
  const auto files = ThreeFiles(args, kDiffUsage, {});
  if (!files) return 0;
  // Checked before the patch is made, so an output that may not be replaced is refused before the
  // work is spent.
  CheckReplaceableFile(files->paths[2]);
  const std::string error =
      OrvelHot::BSDiffFiles::MakePatchFile(files->paths[0], files->paths[1], files->paths[2]);
  // MakePatchFile and ApplyPatchFile report failure through the returned text, where empty means
  // success. Ignoring the result would make a failed run end with status 0.
  if (!error.empty()) throw PackError(error);
  return 0;
}

int Patch(CommandArgs args) {
  const auto files = ThreeFiles(args, kPatchUsage, {"history"});
  if (!files) return 0;
  CheckReplaceableFile(files->paths[2]);
  // This must come before ApplyPatchFile: a patch applied to the wrong old file can succeed and
  // produce wrong data, so its result cannot serve as the test. Without --history the check is
  // skipped.
  if (files->history) CheckKnownOldData(files->paths[0], *files->history);
  const std::string error =
      OrvelHot::BSDiffFiles::ApplyPatchFile(files->paths[0], files->paths[1], files->paths[2]);
  if (!error.empty()) throw PackError(error);
  return 0;
}

}  // namespace

int DiffCommand(CommandArgs args) {
  return RunCommand("diff", kDiffUsage, &Diff, args);
}

int PatchCommand(CommandArgs args) {
  return RunCommand("patch", kPatchUsage, &Patch, args);
}

}  // namespace hybrid_pack
