#pragma once
// The subcommands of hybrid-pack. Each gets the arguments after its name and returns the exit
// status: 0 success, 1 failure of the work itself, 2 bad usage. Messages go to stderr, results
// to stdout. Main thread.
#include <span>
#include <string_view>

namespace hybrid_pack {

using CommandArgs = std::span<const std::string_view>;

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(CommandArgs args);
};

int InspectCommand(CommandArgs args);
int BuildCommand(CommandArgs args);
int DiffCommand(CommandArgs args);
int PatchCommand(CommandArgs args);
int BundleCommand(CommandArgs args);
int MetadataCommand(CommandArgs args);
int KeygenCommand(CommandArgs args);

}  // namespace hybrid_pack
