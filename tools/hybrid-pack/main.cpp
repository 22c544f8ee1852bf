// hybrid-pack: dispatches to one subcommand. To add one, write its NAME_command.cpp, declare its
// function in Commands.h and add a line to kCommands.
#include <cstdio>
#include <string_view>
#include <vector>

#include "Commands.h"

namespace {

using hybrid_pack::Command;

// The one list behind both dispatch and usage text; commands are printed in this order. "help",
// "--help" and "-h" are handled before the lookup, so an entry with such a name would not be
// reached.
constexpr Command kCommands[] = {
    {"build", "pack a release: CDN tree, package pair, patches, history", &hybrid_pack::BuildCommand},
    {"diff", "make a BSDIFF40 patch between two plain files", &hybrid_pack::DiffCommand},
    {"patch", "apply a BSDIFF40 patch to a plain file", &hybrid_pack::PatchCommand},
    {"bundle", "write a resource bundle", &hybrid_pack::BundleCommand},
    {"metadata", "write a metadata image", &hybrid_pack::MetadataCommand},
    {"inspect", "print a record file (plain, or stored with --config) as JSON", &hybrid_pack::InspectCommand},
    {"keygen", "make the Ed25519 key pair that signs releases", &hybrid_pack::KeygenCommand},
};

void PrintUsage(std::FILE* out) {
  // The stream is the caller's choice: stdout when help was asked for, stderr after a mistake.
  // Names are padded to ten columns, and the precision is passed along because a string_view need
  // not end in a zero byte.
  std::fprintf(out, "usage: hybrid-pack COMMAND [ARGS...]\n       hybrid-pack COMMAND --help\n\ncommands:\n");
  for (const auto& command : kCommands)
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                 static_cast<int>(command.summary.size()), command.summary.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  // Drops the program and command names. With argc at 2 the range is empty, and the views stay
  // valid because argv outlives the command.
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  for (const auto& command : kCommands)
    if (command.name == name) return command.run(args);
  std::fprintf(stderr, "hybrid-pack: unknown command '%.*s'\n\n", static_cast<int>(name.size()), name.data());
  PrintUsage(stderr);
  return 2;
}
