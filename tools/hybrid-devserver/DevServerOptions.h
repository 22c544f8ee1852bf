// The settings of one dev server run, from the command line and an optional JSON config file
// (--config FILE; flags on the command line win over the file). Plain values; parsed once at
// start-up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FaultSwitches.h"

namespace hybrid_devserver {

// One loopback address to listen on. Port 0 takes any free port (the tests use it).
struct ListenAddress {
  std::string host;
  int port = 0;

  std::string Text() const { return host + ":" + std::to_string(port); }
  bool operator==(const ListenAddress&) const = default;
};

struct DevServerOptions {
  // The default set matches a build configuration of five SSO base URLs: entry 1 on
  // 127.0.0.1:9441, entries 2 to 4 on port 9443, entry 5 repeating entry 1.
  std::vector<ListenAddress> listen = DefaultListen();
  std::filesystem::path state_dir = DefaultStateDir();
  std::optional<std::filesystem::path> cdn_root;  // served under /cdn/; none: /cdn/ answers 404
  std::vector<std::string> cdn_url;               // bd_url_list; empty: derived from the first two listeners
  int l_bg = 0;
  bool http = false;  // plain HTTP instead of HTTPS
  std::size_t max_body = 1024 * 1024;
  FaultSettings faults;
  bool print_ca = false;
  bool help = false;

  static std::vector<ListenAddress> DefaultListen();
  // $XDG_STATE_HOME/hybrid-devserver, else ~/.local/state/hybrid-devserver, else
  // ./hybrid-devserver-state.
  static std::filesystem::path DefaultStateDir();
};

// Parses "HOST:PORT" where HOST is an IPv4 address in 127.0.0.0/8 or "localhost". Throws
// std::invalid_argument otherwise: the server only ever listens on loopback.
ListenAddress ParseListenAddress(const std::string& text);

// Parses the arguments after the program name. Throws std::invalid_argument with a message for
// the user on a bad flag, value or config file.
DevServerOptions ParseOptions(const std::vector<std::string>& args);

std::string HelpText();

}  // namespace hybrid_devserver
