/*
 * Splits an argument list into options and positionals, and turns the exceptions of a command's
 * work into exit statuses. ParseArgs rejects unknown names and missing values, but repeats and
 * absent required options surface when Single or Required is asked for them. Those calls, like
 * ParseArgs itself, therefore belong inside the work that RunCommand runs, or their UsageError is
 * not reported with the usage text.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "PackError.h"

namespace hybrid_pack {

std::optional<std::string> ParsedArgs::Single(std::string_view name) const {
  std::optional<std::string> value;
  // The scan goes on after a match, because a second match is what reveals a repeated option.
  for (const auto& [option, given] : options) {
    if (option != name) continue;
    if (value) throw UsageError("--" + std::string(name) + " is given more than once");
    value = given;
  }
  return value;
}

std::string ParsedArgs::Required(std::string_view name) const {
  auto value = Single(name);
  if (!value) throw UsageError("--" + std::string(name) + " is required");
  return *value;
}

ParsedArgs ParseArgs(CommandArgs args, std::initializer_list<std::string_view> valueOptions) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || !arg.starts_with("-") || arg == "-") {
      parsed.positionals.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      // Parsing continues after the flag is set, so a bad option later on the line still throws.
      parsed.help = true;
      continue;
    }
    if (!arg.starts_with("--")) throw UsageError("unexpected argument '" + std::string(arg) + "'");
    std::string_view name = arg.substr(2);
    std::optional<std::string> value;
    // The first '=' splits, so "--a=b=c" gives the name "a" and the value "b=c"; "--a=" gives an
    // empty value, which counts as given.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    if (std::find(valueOptions.begin(), valueOptions.end(), name) == valueOptions.end())
      throw UsageError("unknown option '--" + std::string(name) + "'");
    if (!value) {
      if (i + 1 >= args.size()) throw UsageError("--" + std::string(name) + " needs a value");
      // The next argument is taken whatever it looks like, even "--" or another option's name.
      value = std::string(args[++i]);
    }
    parsed.options.emplace_back(std::string(name), std::move(*value));
  }
  return parsed;
}

int RunCommand(std::string_view command, const char* usage, int (*work)(CommandArgs), CommandArgs args) {
  const int nameLength = static_cast<int>(command.size());
  try {
    return work(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "hybrid-pack %.*s: %s\n\n%s", nameLength, command.data(), e.what(), usage);
    return 2;
  } catch (const PackError& e) {
    std::fprintf(stderr, "hybrid-pack %.*s: %s\n", nameLength, command.data(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hybrid-pack %.*s: unexpected failure: %s\n", nameLength, command.data(), e.what());
    return 1;
  }
}

}  // namespace hybrid_pack
