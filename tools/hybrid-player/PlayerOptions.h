#pragma once
// Command-line options of the desktop player.
#include <optional>
#include <string>

struct PlayerOptions {
  std::string appFolder;                   // build_config.json, resources/, package/
  std::string dataFolder;                  // the persistent data folder
  std::optional<double> autoRetrySeconds;  // press "TryAgain" after this long
  std::optional<int> maxDialogs;           // give up when this many dialogs were shown
  std::optional<double> timeoutSeconds;    // give up after this long in all
  bool verbose = false;                    // launcher and operator diagnostics to standard error
  bool offline = false;                    // start with no network reachability (QA)
  int fps = 60;

  // Parses argv; on a usage error returns none and sets `error` (empty for --help).
  static std::optional<PlayerOptions> Parse(int argc, char** argv, std::string& error);
  static const char* Usage();
};
