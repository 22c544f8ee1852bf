/*
 * Turns the command line into a PlayerOptions value, or into a refusal with a message for the
 * user. Parse walks the arguments once from left to right and stops at the first one it cannot
 * use; what depends on several options together is checked after the walk, so their order does not
 * matter. Numeric values pass through ParseNumber, and those that must be whole go on through
 * ParseCount, so an int is never made from a number outside its range.
 */
#include "PlayerOptions.h"

#include <cstdlib>
#include <string_view>

namespace {
// The counts' ranges: a frame is at least a millisecond long; no run shows a million dialogs.
constexpr int kMaxFps = 1000;
constexpr int kMaxDialogs = 1000000;

// Accepts what strtod reads, as long as it uses up the whole text: "1.5" and "1e3" pass, "10s"
// stops at the s and fails, and an empty text fails because nothing was read. A NaN fails too,
// since comparing it with 0 is false, while "inf" passes here. `out` is written even when the
// result is false.
bool ParseNumber(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end && *end == '\0' && end != text && out >= 0;
}

// A whole number from `low` to `high`, checked before it becomes an int.
bool ParseCount(double number, int low, int high, int& out) {
  // The range test comes first because converting a double that long long cannot hold is
  // undefined. Written as a negated "inside", it also refuses NaN. The round trip then refuses
  // fractions: 2.5 becomes 2, which differs from 2.5.
  if (!(number >= low && number <= high) || number != static_cast<double>(static_cast<long long>(number)))
    return false;
  out = static_cast<int>(number);
  return true;
}
}  // namespace

// The text is one string literal, so the pointer stays valid for the whole run and the caller must
// not free it.
const char* PlayerOptions::Usage() {
  return "usage: hybrid-player --app DIR --data DIR [options]\n"
         "\n"
         "Runs the launcher from a cold start to the game's initial scene, as a player sees it.\n"
         "\n"
         "  --app DIR             application folder: build_config.json, resources/, package/\n"
         "  --data DIR            persistent data folder (created when missing)\n"
         "  --auto-retry SECONDS  press \"TryAgain\" on a dialog after it has shown this long\n"
         "  --max-dialogs N       stop with status 2 and the dialog's text when the Nth dialog shows\n"
         "  --timeout SECONDS     stop with status 3 when the start has not finished by then\n"
         "  --offline             no network reachability, whatever the system reports (shows the\n"
         "                        network dialog); without it reachability is read from the system\n"
         "  --fps N               frames per second of the loop, 1 to 1000 (default 60)\n"
         "  --keep-running SECONDS  after the hand-over, keep the game running until it quits\n"
         "                        (status 0), q is pressed (status 0) or SECONDS pass (status 3)\n"
         "                        its screen is drawn when it changes: windows topmost first,\n"
         "                        toasts, overlays; 1-9 press the top window's buttons (the\n"
         "                        overlay's when none is open), o clicks outside the top window\n"
         "  --press KEYS          with --keep-running: type KEYS one by one, as on a terminal,\n"
         "                        each once the game's screen has shown the same dialogs for 1 s\n"
         "  --pick-image FILE     the picture chooser answers with FILE\n"
         "  --open-urls           open the http(s) URLs the game asks for with xdg-open\n"
         "  --diagnose            after the hand-over, show the network diagnosis (context Initial)\n"
         "                        and open it; without a terminal press Start, print the rows and\n"
         "                        end with status 0 when every row succeeded, 4 otherwise; on a\n"
         "                        terminal s, x, c, o press Start, Stop, Close, the entry, q quits\n"
         "  --verbose             diagnostics on standard error, the base library's Logger on\n"
         "                        (host calls, FAQ requests, URLs)\n"
         "  --help                this text\n"
         "\n"
         "On a terminal, a dialog's buttons are chosen by their number key. A configuration the\n"
         "launcher cannot use, or a data folder that cannot be written, stops the player before the\n"
         "launcher starts: one line per problem, status 2.\n";
}

// A repeated option overwrites its earlier value, so the last one counts. A refusal returns none
// at once, and the options gathered so far are dropped.
std::optional<PlayerOptions> PlayerOptions::Parse(int argc, char** argv, std::string& error) {
  PlayerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the argument after the option and moves `i` onto it, so the loop does not read the
    // value as an option of its own. The next argument is taken whatever it looks like: "--app
    // --data" makes "--data" the application folder.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    double number = 0;
    if (arg == "--help" || arg == "-h") {
      // The empty error is what tells a wish for help from a mistake. Returning here also skips
      // the check for required options, so --help works alone.
      error.clear();
      return std::nullopt;
    } else if (arg == "--app") {
      const char* v = value("--app");
      if (!v) return std::nullopt;
      options.appFolder = v;
    } else if (arg == "--data") {
      const char* v = value("--data");
      if (!v) return std::nullopt;
      options.dataFolder = v;
    } else if (arg == "--pick-image") {
      const char* v = value("--pick-image");
      if (!v) return std::nullopt;
      options.pickImage = v;
    } else if (arg == "--press") {
      const char* v = value("--press");
      if (!v) return std::nullopt;
      options.press = v;
    } else if (arg == "--open-urls") {
      options.openUrls = true;
    } else if (arg == "--auto-retry" || arg == "--timeout" || arg == "--max-dialogs" || arg == "--fps" ||
               arg == "--keep-running") {
      // argv[i] is read before the call moves `i`, so a missing value is reported under the
      // option's own name.
      const char* v = value(argv[i]);
      if (!v) return std::nullopt;
      if (!ParseNumber(v, number)) {
        error = std::string(arg) + " takes a number, not \"" + v + "\"";
        return std::nullopt;
      }
      if (arg == "--auto-retry") options.autoRetrySeconds = number;
      if (arg == "--timeout") options.timeoutSeconds = number;
      if (arg == "--keep-running") options.keepRunningSeconds = number;
      if (arg == "--max-dialogs") {
        // Parsed into a local int because maxDialogs is an optional: it gets a value only once the
        // count has passed, and otherwise stays "no limit given".
        int count = 0;
        if (!ParseCount(number, 1, kMaxDialogs, count)) {
          error = "--max-dialogs takes a whole number from 1 to " + std::to_string(kMaxDialogs) + ", not \"" +
                  v + "\"";
          return std::nullopt;
        }
        options.maxDialogs = count;
      }
      // `number` still holds the value parsed above. For "--fps 0.5" it is 0.5, below the low
      // bound of 1, so it is refused instead of being cut to 0 frames.
      if (arg == "--fps" && !ParseCount(number, 1, kMaxFps, options.fps)) {
        error = "--fps takes a whole number from 1 to " + std::to_string(kMaxFps) + ", not \"" + v + "\"";
        return std::nullopt;
      }
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--diagnose") {
      options.diagnose = true;
    } else if (arg == "--offline") {
      options.offline = true;
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  // An empty value such as --app "" counts as missing, as the folders are plain strings with no
  // separate "not given" state.
  if (options.appFolder.empty() || options.dataFolder.empty()) {
    error = "--app and --data are required";
    return std::nullopt;
  }
  // Both are optionals, so this asks whether they were given, not what they hold: "--keep-running
  // 0" satisfies it, and an empty --press still needs it.
  if (options.press && !options.keepRunningSeconds) {
    error = "--press needs --keep-running";
    return std::nullopt;
  }
  return options;
}
