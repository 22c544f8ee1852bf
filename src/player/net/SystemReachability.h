#pragma once
// Network reachability as the desktop reads it from the system. The machine counts as reachable
// through its local network (ReachableViaLocalAreaNetwork) when an interface that is not loopback
// is up and running and carries a route that is up: an IPv4 route (/proc/net/route), or an IPv6
// route other than a link-local or multicast one (/proc/net/ipv6_route), which every IPv6
// interface has on its own. Otherwise it is NotReachable. The rule says nothing about the
// internet beyond the first hop, as the phone's own reading does not either.
//
// Read() looks at this machine (interfaces through getifaddrs, routes from /proc); FromFacts is
// the rule on given facts. Safe on any thread.
#include <string>
#include <string_view>
#include <vector>

#include "player/DeviceFacts.h"

namespace player {

class SystemReachability {
 public:
  struct Interface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
  };

  static NetworkReachability FromFacts(const std::vector<Interface>& interfaces, std::string_view ipv4Routes,
                                       std::string_view ipv6Routes);
  static NetworkReachability Read();
};

}  // namespace player
