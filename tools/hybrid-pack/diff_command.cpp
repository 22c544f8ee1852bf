// hybrid-pack diff OLD NEW PATCH and hybrid-pack patch OLD PATCH NEW: BSDIFF40 patches of plain
// files, made with our own patch maker and applied with the launcher's patcher.
#include <cstdio>

#include "CommandLine.h"
#include "Commands.h"
#include "PackError.h"
#include "data/bsdiff/BSDiffFiles.h"

namespace hybrid_pack {

namespace {

constexpr const char* kDiffUsage =
    "usage: hybrid-pack diff OLD NEW PATCH\n"
    "\n"
    "Writes to PATCH the BSDIFF40 patch that turns the file OLD into the file NEW. The files are\n"
    "plain (not encrypted); PATCH is replaced only once it is complete.\n"
    "Exit status: 0 written, 1 a file cannot be read or written, 2 bad usage.\n";

constexpr const char* kPatchUsage =
    "usage: hybrid-pack patch OLD PATCH NEW\n"
    "\n"
    "Applies the BSDIFF40 patch in PATCH to the file OLD and writes the result to NEW. The files\n"
    "are plain (not encrypted); NEW is replaced only once it is complete.\n"
    "Exit status: 0 written, 1 a file cannot be read or written or the patch does not apply,\n"
    "2 bad usage.\n";

std::vector<std::string> ThreeFiles(CommandArgs args, const char* usage, bool& help) {
  const ParsedArgs parsed = ParseArgs(args, {});
  help = parsed.help;
  if (help) {
    std::fputs(usage, stdout);
    return {};
  }
  if (parsed.positionals.size() != 3) throw UsageError("expected three files");
  return parsed.positionals;
}

int Diff(CommandArgs args) {
  bool help = false;
  const auto files = ThreeFiles(args, kDiffUsage, help);
  if (help) return 0;
  const std::string error = OrvelHot::BSDiffFiles::MakePatchFile(files[0], files[1], files[2]);
  if (!error.empty()) throw PackError(error);
  return 0;
}

int Patch(CommandArgs args) {
  bool help = false;
  const auto files = ThreeFiles(args, kPatchUsage, help);
  if (help) return 0;
  const std::string error = OrvelHot::BSDiffFiles::ApplyPatchFile(files[0], files[1], files[2]);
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
