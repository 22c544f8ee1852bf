#pragma once
// Command-line options of the desktop player.
#include <optional>
#include <string>

struct PlayerOptions {
  std::string appFolder;                     // build_config.json, resources/, package/
  std::string dataFolder;                    // the persistent data folder
  std::optional<double> autoRetrySeconds;    // press "TryAgain" after this long
  std::optional<int> maxDialogs;             // give up when this many dialogs were shown
  std::optional<double> timeoutSeconds;      // give up after this long in all
  bool verbose = false;                      // diagnostics to standard error, Logger on
  std::optional<double> keepRunningSeconds;  // after the hand-over, run the game this long at most
  std::optional<std::string> pickImage;      // the picture chooser answers this path
  bool openUrls = false;                     // open http(s) URLs the game asks for in the browser
  bool offline = false;                      // no network reachability, whatever the system says (QA)
  bool diagnose = false;                     // after the hand-over, run the network diagnosis
  std::optional<std::string> press;          // keys typed for a script in the kept-running game
  int fps = 60;

  // Parses argv; on a usage error returns none and sets `error` (empty for --help).
  static std::optional<PlayerOptions> Parse(int argc, char** argv, std::string& error);
  static const char* Usage();
};
