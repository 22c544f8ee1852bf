#pragma once
// The command-line conventions shared by hybrid-pack's commands: options "--name VALUE" or
// "--name=VALUE", "--help"/"-h", "--" before positional arguments that start with "-". A bad
// command line is a UsageError (status 2); a failure of the work is a PackError (status 1).
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Commands.h"

namespace hybrid_pack {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParsedArgs {
  bool help = false;
  // Every option with its value, in command-line order.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positionals;

  // The value of an option given at most once; UsageError when it is given twice.
  std::optional<std::string> Single(std::string_view name) const;
  // The value of an option that must be given exactly once.
  std::string Required(std::string_view name) const;
};

// Parses `args`; every option must be one of `valueOptions` (names without "--"), each taking a
// value. Throws UsageError for an unknown option or a missing value.
ParsedArgs ParseArgs(CommandArgs args, std::initializer_list<std::string_view> valueOptions);

// Runs `work`, printing "hybrid-pack COMMAND: message" to stderr on failure, plus `usage` for a
// usage error. Returns work's status, 1 after a PackError, 2 after a UsageError.
int RunCommand(std::string_view command, const char* usage, int (*work)(CommandArgs), CommandArgs args);

}  // namespace hybrid_pack
