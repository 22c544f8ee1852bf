/*
 * Turns the command line and an optional JSON config file into one DevServerOptions, rejecting bad
 * input with std::invalid_argument. ParseOptions first splits the arguments into name and value
 * pairs, then loads any config file over the defaults, then applies the other flags on top, so a
 * flag wins wherever it stands in the command line. Both sources share the same checks: listen
 * addresses go through ParseListenAddress and AddUnique, and fault switches through
 * ApplyFaultPatch.
 */
#include "DevServerOptions.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace hybrid_devserver {

namespace {

// Takes the whole text or nothing: from_chars stops at the first character that is not part of the
// number, so the end check turns down "80x", and a value too large for long long comes back as an
// error instead of wrapping. Leading spaces and a plus sign are refused too. Both bounds are
// inclusive, and callers rely on them when they cast the result to a narrower type.
long long ParseInteger(const std::string& text, const std::string& flag, long long low, long long high) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw std::invalid_argument(flag + ": expected an integer in " + std::to_string(low) + ".." +
                                std::to_string(high) + ", got '" + text + "'");
  return value;
}

// Checks the syntax only. strtod also reads "nan" and "inf", so the range check is left to
// ApplyFaultPatch.
double ParseNumber(const std::string& text, const std::string& flag) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Empty text needs its own test: strtod then leaves end at the start, which is also the end of
  // the text, so the second test alone would accept it as 0.
  if (text.empty() || end != text.c_str() + text.size())
    throw std::invalid_argument(flag + ": expected a number, got '" + text + "'");
  return value;
}

// With base /srv/dev, "cdn" becomes /srv/dev/cdn, while "/data/cdn" stays as it is. The base is
// empty when the config file was named without a folder; the path then stays relative to the
// working directory, which is where that file was found.
std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& text) {
  const std::filesystem::path path(text);
  return path.is_absolute() || base.empty() ? path : base / path;
}

std::vector<std::string> Strings(const nlohmann::json& value, const std::string& name) {
  if (!value.is_array()) throw std::invalid_argument("config: " + name + " must be an array of strings");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) throw std::invalid_argument("config: " + name + " must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

void AddUnique(std::vector<ListenAddress>& list, ListenAddress address) {
  for (const auto& known : list)
    if (known == address && address.port != 0) return;
  list.push_back(std::move(address));
}

// Lays one file over options: a setting in the file replaces the current value, one left out keeps
// it. An exception can leave options half changed; ParseOptions passes a local object that is lost
// with the exception.
void LoadConfig(DevServerOptions& options, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::invalid_argument("config: cannot read '" + file.string() + "'");
  // The last argument turns parse exceptions off, so a syntax error gives a discarded value, and
  // the next check reports it together with valid JSON that is not an object.
  const auto config = nlohmann::json::parse(in, nullptr, false);
  if (config.is_discarded() || !config.is_object())
    throw std::invalid_argument("config: '" + file.string() + "' is not a JSON object");
  const std::filesystem::path base = file.parent_path();
  auto text = [](const nlohmann::json& value, const std::string& name) {
    if (!value.is_string()) throw std::invalid_argument("config: " + name + " must be a string");
    return value.get<std::string>();
  };
  for (const auto& [name, value] : config.items()) {
    if (name == "listen") {
      // The file's list replaces the defaults instead of adding to them. An empty array leaves no
      // address, which ParseOptions rejects at its end unless --listen supplies one.
      options.listen.clear();
      for (const auto& item : Strings(value, name)) AddUnique(options.listen, ParseListenAddress(item));
    } else if (name == "state") {
      options.state_dir = Resolve(base, text(value, name));
    } else if (name == "cdn_root") {
      options.cdn_root = Resolve(base, text(value, name));
    } else if (name == "cdn_url") {
      options.cdn_url = Strings(value, name);
    } else if (name == "l_bg") {
      if (!value.is_number_integer()) throw std::invalid_argument("config: l_bg must be an integer");
      options.l_bg = value.get<int>();
    } else if (name == "http") {
      if (!value.is_boolean()) throw std::invalid_argument("config: http must be true or false");
      options.http = value.get<bool>();
    } else if (name == "max_body") {
      // The parser stores an integer without a minus sign as unsigned, so this one type test turns
      // down negative numbers and fractions alike; zero needs the second test.
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0)
        throw std::invalid_argument("config: max_body must be a positive integer");
      options.max_body = value.get<std::size_t>();
    } else if (name == "faults") {
      // Caught only to put the config context in front of the message; the switch name and range
      // come from ApplyFaultPatch.
      try {
        ApplyFaultPatch(options.faults, value);
      } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string("config: faults: ") + error.what());
      }
    } else {
      throw std::invalid_argument("config: unknown setting '" + name + "'");
    }
  }
}

}  // namespace

std::vector<ListenAddress> DevServerOptions::DefaultListen() {
  // Three entries can share port 9443 because each has its own loopback host.
  return {{"127.0.0.1", 9441}, {"127.0.0.2", 9443}, {"127.0.0.3", 9443}, {"127.0.0.4", 9443}};
}

std::filesystem::path DevServerOptions::DefaultStateDir() {
  // A variable that is set but empty counts as unset; otherwise the state folder would end up
  // relative to the working directory.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "hybrid-devserver";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "state" / "hybrid-devserver";
  return "hybrid-devserver-state";
}

ListenAddress ParseListenAddress(const std::string& text) {
  // Splits at the last colon. A colon at position 0 means an empty host and is rejected as well.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw std::invalid_argument("listen address '" + text + "': expected HOST:PORT");
  ListenAddress address{text.substr(0, colon),
                        static_cast<int>(ParseInteger(text.substr(colon + 1), "listen port", 0, 65535))};
  in_addr ip{};
  const bool loopback =
      address.host == "localhost" ||
      (::inet_pton(AF_INET, address.host.c_str(), &ip) == 1 && (ntohl(ip.s_addr) >> 24) == 127);
  if (!loopback)
    throw std::invalid_argument("listen address '" + text + "': only 127.0.0.0/8 and localhost are served");
  return address;
}

// Works in passes because the config file has to be in place before any flag that overrides it.
// Even with --help or --print-ca the whole command line is checked, so a bad flag beside them
// still throws.
DevServerOptions ParseOptions(const std::vector<std::string>& args) {
  DevServerOptions options;
  // Flags that take a value; the value follows as the next argument or after "=".
  static const std::map<std::string, bool> kFlags = {
      {"--listen", true},       {"--state", true},      {"--cdn-root", true},   {"--cdn-url", true},
      {"--l-bg", true},         {"--http", false},      {"--max-body", true},   {"--config", true},
      {"--print-ca", false},    {"--help", false},      {"-h", false},          {"--refuse", true},
      {"--sso-delay", true},    {"--error-rate", true}, {"--error-seed", true}, {"--fail-next", true},
      {"--error-status", true}, {"--corrupt", true},    {"--cdn-down", true},   {"--cdn-rate", true}};

  std::vector<std::pair<std::string, std::string>> flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const auto known = kFlags.find(name);
    if (known == kFlags.end()) throw std::invalid_argument("unknown option '" + name + "' (see --help)");
    if (known->second && !value) {
      if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
      // Takes the next argument as it is, even if it starts with "--", and moves i past it so that
      // it is not read as a flag.
      value = args[++i];
    } else if (!known->second && value) {
      throw std::invalid_argument(name + " takes no value");
    }
    flags.emplace_back(name, value.value_or(""));
  }

  // Several config files are loaded in the order given, so a later one overrides an earlier one
  // setting by setting.
  for (const auto& [name, value] : flags)
    if (name == "--config") LoadConfig(options, value);

  bool listenGiven = false;
  bool cdnUrlGiven = false;
  // Fault flags are gathered into one patch, so they get the same checks as a patch from JSON.
  nlohmann::json faults = nlohmann::json::object();
  for (const auto& [name, value] : flags) {
    if (name == "--listen") {
      // Only the first --listen clears the list, which drops the defaults or the file's addresses;
      // the later ones add to it. --cdn-url follows the same pattern.
      if (!listenGiven) options.listen.clear();
      listenGiven = true;
      AddUnique(options.listen, ParseListenAddress(value));
    } else if (name == "--state") {
      options.state_dir = value;
    } else if (name == "--cdn-root") {
      options.cdn_root = value;
    } else if (name == "--cdn-url") {
      if (!cdnUrlGiven) options.cdn_url.clear();
      cdnUrlGiven = true;
      options.cdn_url.push_back(value);
    } else if (name == "--l-bg") {
      // The bounds are those of a 32-bit int, so the cast keeps the value.
      options.l_bg = static_cast<int>(ParseInteger(value, name, INT32_MIN, INT32_MAX));
    } else if (name == "--http") {
      options.http = true;
    } else if (name == "--max-body") {
      options.max_body = static_cast<std::size_t>(ParseInteger(value, name, 1, 1LL << 40));
    } else if (name == "--print-ca") {
      options.print_ca = true;
    } else if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--refuse" || name == "--corrupt" || name == "--cdn-down") {
      const std::string key = name == "--refuse" ? "refuse" : name == "--corrupt" ? "corrupt" : "cdn_down";
      // The first use creates the array and repeats append to it. In the final patch this array
      // replaces a list of the same name from the config file.
      if (!faults.contains(key)) faults[key] = nlohmann::json::array();
      faults[key].push_back(key == "refuse" ? ParseListenAddress(value).Text() : value);
    } else if (name == "--sso-delay") {
      faults["sso_delay_ms"] = ParseInteger(value, name, 0, 600000);
    } else if (name == "--error-rate") {
      faults["error_rate"] = ParseNumber(value, name);
    } else if (name == "--error-seed") {
      // The cast matters: ApplyFaultPatch accepts the seed only as an unsigned JSON number, and a
      // long long would be stored as a signed one and refused. cdn_rate needs the same.
      faults["error_seed"] = static_cast<std::uint64_t>(ParseInteger(value, name, 0, INT64_MAX));
    } else if (name == "--fail-next") {
      faults["fail_next"] = ParseInteger(value, name, 0, 1000000000);
    } else if (name == "--error-status") {
      faults["error_status"] = ParseInteger(value, name, 400, 599);
    } else if (name == "--cdn-rate") {
      faults["cdn_rate"] = static_cast<std::uint64_t>(ParseInteger(value, name, 0, INT64_MAX));
    }
  }
  if (options.listen.empty()) throw std::invalid_argument("no listen address");
  // Applied over the faults from the config file, so switches without a flag keep the file's
  // values. With no fault flags the patch is an empty object and changes nothing.
  ApplyFaultPatch(options.faults, faults);
  return options;
}

// The defaults and ranges in this text are written by hand. Change them together with
// DevServerOptions, DefaultListen, and the bounds in ParseOptions and ApplyFaultPatch.
std::string HelpText() {
  return R"(usage: hybrid-devserver [OPTIONS]

The local SSO and CDN server for development and QA. Serves, on every listen address:
  POST <base>/api2/ssoGetIp            probe answer with the client's address
  GET  <base>/api2/ssoGetCBundleUrl    the CDN roots (bd_url_list) and l_bg
  POST <base>/api2/ssoCBundleError     an error report, appended to <state>/reports.jsonl
  GET  /reports, <base>/api2/reports   the reports received, as a JSON array
  GET  /cdn/<path>                     files under --cdn-root (a CDN root URL is .../cdn; the launcher adds /android)
  GET|POST /admin/faults               read or change the fault switches (JSON)
One log line per request on stdout; the au_k value of a query is written as ***.

Server:
  --listen HOST:PORT   listen here (repeatable; HOST in 127.0.0.0/8 or localhost; port 0 = any).
                       Default: 127.0.0.1:9441 127.0.0.2:9443 127.0.0.3:9443 127.0.0.4:9443
  --state DIR          state folder: CA, server certificate, reports file.
                       Default: $XDG_STATE_HOME/hybrid-devserver or ~/.local/state/hybrid-devserver
  --cdn-root DIR       folder served under /cdn/; it holds android/<hybridID>/{m,h,patch/...}
  --cdn-url URL        a CDN root for bd_url_list (repeatable). Default: <listener>/cdn
                       of the first two listeners, when --cdn-root is given
  --l-bg N             l_bg value of the SSO answer (default 0)
  --max-body BYTES     largest request body; larger ones get 413 (default 1048576)
  --http               plain HTTP instead of HTTPS (e.g. behind a proxy)
  --print-ca           print the path of the CA certificate (made on first use) and exit
  --config FILE        JSON file with the same settings: listen, state, cdn_root, cdn_url, l_bg,
                       http, max_body, faults (relative paths are relative to the file);
                       flags given on the command line win
  --help               this text

Fault switches (also at run time: POST /admin/faults with a JSON object of the members named
in brackets; members left out keep their values, {"reset": true} clears all first):
  --refuse HOST:PORT   leave this listen address unbound: connections are refused (repeatable)
                       ["refuse": [..]]
  --sso-delay MS       hold back the three SSO answers by MS milliseconds ["sso_delay_ms"]
  --error-rate R       answer this share (0..1) of player requests (SSO endpoints and /cdn/)
                       with the error status ["error_rate"]
  --error-seed N       seed of the generator drawn against the rate, so runs repeat (default 1)
                       ["error_seed"; setting it, the rate or reset restarts the generator]
  --fail-next N        answer the next N player requests with the error status ["fail_next"]
  --error-status CODE  the injected status, 400..599 (default 500) ["error_status"]
  --corrupt PATH[@OFFSET]
                       serve the file PATH (under the CDN root) with the byte at OFFSET flipped
                       (default: the middle byte) (repeatable) ["corrupt": [..]]
  --cdn-down PREFIX    answer 503 for CDN paths under PREFIX (a path under the CDN root, "/" for
                       all of it, or a URL prefix such as https://127.0.0.2:9443/cdn/android to
                       take down one root) (repeatable) ["cdn_down": [..]]. To take a root off
                       the network entirely, refuse the listener that serves it.
  --cdn-rate BYTES     send each CDN answer's body at most BYTES per second, a slow network
                       (0: no limit) ["cdn_rate"]
)";
}

}  // namespace hybrid_devserver
