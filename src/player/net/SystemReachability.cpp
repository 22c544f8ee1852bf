/*
 * Judges whether the machine has a network from the kernel's interface flags and routing tables,
 * without sending anything. Read gathers the facts and FromFacts decides from its arguments alone:
 * an interface must be up, running, not loopback, and named by a usable route. Either IP version
 * is enough. Facts that cannot be read count as absent, so failures lean towards NotReachable.
 */
#include "player/net/SystemReachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace player {

namespace {

constexpr unsigned long kRouteUp = 0x0001;  // RTF_UP

// The whole text must be hexadecimal: "0003" gives 3, while "" and "0x3" are refused, the latter
// because parsing stops at the x.
bool HexValue(std::string_view text, unsigned long& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last field has no blank after it; find_first_of then gives npos, which the minimum turns
    // into the end of the line.
    const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

// "a\nb\n" visits "a" and "b": a final line break adds no empty line, and a last line without one
// is still visited.
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(at, end - at));
    at = end + 1;
  }
}

// Interfaces with an up route: "Iface Destination Gateway Flags ..." after a heading line.
void AddIpv4RouteInterfaces(std::string_view routes, std::set<std::string, std::less<>>& routed) {
  bool heading = true;
  ForEachLine(routes, [&](std::string_view line) {
    if (heading) {
      heading = false;
      return;
    }
    const auto fields = Fields(line);
    unsigned long flags = 0;
    // The flags are a bit set in hexadecimal: "0003" is up plus gateway, and 3 & 1 is non-zero.
    // Any up route counts, not just a default one.
    if (fields.size() >= 4 && HexValue(fields[3], flags) && (flags & kRouteUp)) routed.emplace(fields[0]);
  });
}

// "dest prefix src prefix nexthop metric refcnt use flags device", addresses as 32 hex digits.
void AddIpv6RouteInterfaces(std::string_view routes, std::set<std::string, std::less<>>& routed) {
  ForEachLine(routes, [&](std::string_view line) {
    const auto fields = Fields(line);
    unsigned long flags = 0;
    // The length checks come first because the code below reads fields[9] and the third digit of
    // the destination.
    if (fields.size() < 10 || fields[0].size() != 32 || !HexValue(fields[8], flags) || !(flags & kRouteUp))
      return;
    // A /10 prefix fixes two hex digits and the top two bits of the third, which leaves 8, 9, a or
    // b: fe80 and febf are link-local, fec0 is not.
    const std::string_view destination = fields[0];
    // fe80::/10 and ff00::/8 exist on every IPv6 interface, connected or not.
    const bool linkLocal = destination.substr(0, 2) == "fe" &&
                           std::string_view("89ab").find(destination[2]) != std::string_view::npos;
    const bool multicast = destination.substr(0, 2) == "ff";
    // Loopback's own routes may get in here; FromFacts passes over that interface by its flag.
    if (!linkLocal && !multicast) routed.emplace(fields[9]);
  });
}

// Reads to the end of the stream rather than asking for a size, since /proc files report 0. A file
// that cannot be opened gives an empty string, hence no routes.
std::string ReadText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

NetworkReachability SystemReachability::FromFacts(const std::vector<Interface>& interfaces,
                                                  std::string_view ipv4Routes, std::string_view ipv6Routes) {
  std::set<std::string, std::less<>> routed;
  AddIpv4RouteInterfaces(ipv4Routes, routed);
  AddIpv6RouteInterfaces(ipv6Routes, routed);
  for (const Interface& interface : interfaces) {
    // Up is the administrative setting and running the working state; an enabled port without a
    // cable is up but not running.
    if (interface.loopback || !interface.up || !interface.running) continue;
    if (routed.count(interface.name) != 0) return NetworkReachability::ReachableViaLocalAreaNetwork;
  }
  return NetworkReachability::NotReachable;
}

NetworkReachability SystemReachability::Read() {
  std::vector<Interface> interfaces;
  ifaddrs* list = nullptr;
  // On failure the list stays empty and the result is NotReachable, whatever the routes say.
  if (::getifaddrs(&list) == 0) {
    // One entry per address; the flags are the interface's, so any entry names them.
    std::map<std::string, Interface> byName;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
      if (!entry->ifa_name) continue;
      Interface& interface = byName[entry->ifa_name];
      interface.name = entry->ifa_name;
      interface.up = (entry->ifa_flags & IFF_UP) != 0;
      interface.running = (entry->ifa_flags & IFF_RUNNING) != 0;
      interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    }
    ::freeifaddrs(list);
    for (auto& [name, interface] : byName) interfaces.push_back(std::move(interface));
  }
  return FromFacts(interfaces, ReadText("/proc/net/route"), ReadText("/proc/net/ipv6_route"));
}

}  // namespace player
