// Network reachability on the desktop: the rule that reads it from the system's interfaces and
// routes, and the monitor that keeps the device facts current on the engine's real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/DeviceFacts.h"
#include "player/ReachabilityMonitor.h"
#include "player/net/SystemReachability.h"
#include "support/TestEngine.h"

namespace {

using player::NetworkReachability;
using player::SystemReachability;

// /proc/net/route and /proc/net/ipv6_route as the kernel writes them.
const std::string kIpv4Heading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// An all-zero destination and mask match any address, which makes this the default route. Its
// flags, 0003, include the bit that says the route is up.
const std::string kIpv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// Well formed but with flags 0000, so finding a line for eth0 is not enough; the flags have to be
// read.
const std::string kIpv4Down = "eth0\t000200C0\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// The IPv6 table has no heading line and puts the interface name last, where the IPv4 table has it
// first. The loopback line ends in lo, the other two in eth0.
const std::string kIpv6LinkLocalAndMulticast =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
    "ff000000000000000000000000000000 08 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000003 00000000 00000001     eth0\n"
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";
// Sits on wlan0, so the case that uses it also needs that interface to be matched by name.
const std::string kIpv6Global =
    "20010db8000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001    wlan0\n";

TEST(SystemReachabilityTest, AnInterfaceUpWithARouteThatIsNotLoopbackMeansReachable) {
  const SystemReachability::Interface eth0{"eth0", true, true, false};
  // Differs from eth0 only in the second flag, the carrier, so the two cases that share the
  // default route differ in nothing but the cable.
  const SystemReachability::Interface eth0Unplugged{"eth0", true, false, false};
  const SystemReachability::Interface wlan0{"wlan0", true, true, false};
  // Up and with a carrier like the others; only the last flag, loopback, rules it out.
  const SystemReachability::Interface lo{"lo", true, true, true};
  struct Case {
    const char* name;
    std::vector<SystemReachability::Interface> interfaces;
    std::string ipv4;
    std::string ipv6;
    NetworkReachability expected;
  };
  // Most refusals lack a single condition: a carrier, a route that is up, a route beyond
  // link-local and multicast, or an interface to match the route's name. With nothing readable,
  // the answer falls to NotReachable.
  const Case cases[] = {
      {"default route on eth0",
       {lo, eth0},
       kIpv4Heading + kIpv4Default,
       "",
       NetworkReachability::ReachableViaLocalAreaNetwork},
      {"loopback only", {lo}, kIpv4Heading, kIpv6LinkLocalAndMulticast, NetworkReachability::NotReachable},
      {"cable out: no carrier",
       {lo, eth0Unplugged},
       kIpv4Heading + kIpv4Default,
       "",
       NetworkReachability::NotReachable},
      {"a route that is not up", {lo, eth0}, kIpv4Heading + kIpv4Down, "", NetworkReachability::NotReachable},
      {"only the link-local and multicast routes every interface has",
       {lo, eth0},
       kIpv4Heading,
       kIpv6LinkLocalAndMulticast,
       NetworkReachability::NotReachable},
      {"a global IPv6 route",
       {lo, eth0, wlan0},
       kIpv4Heading,
       kIpv6LinkLocalAndMulticast + kIpv6Global,
       NetworkReachability::ReachableViaLocalAreaNetwork},
      {"a route on an interface the system does not list as up",
       {lo},
       kIpv4Heading + kIpv4Default,
       "",
       NetworkReachability::NotReachable},
      {"nothing readable", {}, "", "", NetworkReachability::NotReachable},
  };
  for (const Case& c : cases) {
    // Interfaces and route tables are passed in as arguments, so the result does not depend on the
    // network of the machine running the test.
    EXPECT_EQ(SystemReachability::FromFacts(c.interfaces, c.ipv4, c.ipv6), c.expected) << c.name;
  }
}

TEST(ReachabilityMonitorTest, TheDeviceFactsFollowTheSystemWithinTheInterval) {
  // The device facts are shared by the whole process, so they are saved here and put back at the
  // end for the tests that follow.
  const player::DeviceInfo saved = player::DeviceFacts::Current();
  testsupport::TestEngine test;
  // Stands in for the system. The monitor's reader captures it by reference, so it is declared
  // outside the block and outlives the monitor.
  NetworkReachability system = NetworkReachability::NotReachable;
  int readings = 0;
  {
    player::ReachabilityMonitor monitor(
        test.Engine(),
        [&] {
          ++readings;
          return system;
        },
        1.0);
    // Read when made.
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(player::DeviceFacts::Current().internetReachability, NetworkReachability::NotReachable);

    // Changes only what the next reading will return; the device facts keep the old value until
    // the monitor reads again.
    system = NetworkReachability::ReachableViaLocalAreaNetwork;
    test.RunFrames(30, 0.02);  // 0.6 s: not due yet
    EXPECT_EQ(player::DeviceFacts::Current().internetReachability, NetworkReachability::NotReachable);
    // The total passes the 1 second interval once, which with the reading at construction makes
    // two.
    test.RunFrames(30, 0.02);  // 1.2 s
    EXPECT_EQ(player::DeviceFacts::Current().internetReachability,
              NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(readings, 2);  // once per interval, not once per frame

    system = NetworkReachability::NotReachable;
    // Another 60 x 0.02 = 1.2 s is longer than one interval, so a new reading must fall within it
    // wherever the last one was. It also shows that a lost connection is noticed, not just a
    // gained one.
    test.RunFrames(60, 0.02);
    EXPECT_EQ(player::DeviceFacts::Current().internetReachability, NetworkReachability::NotReachable);
  }
  // Gone with the monitor: no more readings.
  const int before = readings;
  // 2.4 s covers two full intervals, so a monitor still hooked into the engine would have read
  // again by now.
  test.RunFrames(120, 0.02);
  EXPECT_EQ(readings, before);
  player::DeviceFacts::Set(saved);
}

}  // namespace
