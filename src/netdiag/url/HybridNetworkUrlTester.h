#pragma once
// Tests whether a server address resolves through DNS within 8 seconds. It holds an IPv4 and an
// IPv6 candidate ("host" or "host:port"; an IPv6 literal in brackets), looks up the IPv6 one when
// it is valid and the IPv4 one otherwise, and tells the end through a callback and bTestSuccess.
// The owner calls TestUpdate once per frame; the 8 seconds are unscaled frame time of those calls.
// For the script layer; nothing in the launcher uses it.
//
// Main thread only: the lookup's completion is handed to the main thread. Each lookup has a
// number: a new DoTest abandons the pending lookup, and so do the time-out and the destructor;
// a completion that is not the current lookup's, or comes after the test ended, changes nothing.
// Abandoning never waits for the resolver.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace player {
class DnsLookup;
struct DnsAnswer;
}  // namespace player

namespace OrvelHybrid {

class HybridNetworkUrlTester {
 public:
  struct UrlCandidate {
    std::string Url;      // as given, "" when unset
    std::string Address;  // Url without its last ":" and what follows, "" when unset
    bool IsValid = false;

    // The same text as now changes nothing.
    void SetUrl(const std::string& url);
    void Reset();
  };

  static constexpr float TEST_DURATION = 8;

  HybridNetworkUrlTester();
  ~HybridNetworkUrlTester();
  HybridNetworkUrlTester(const HybridNetworkUrlTester&) = delete;
  HybridNetworkUrlTester& operator=(const HybridNetworkUrlTester&) = delete;

  // `preferV6` has no effect: the IPv6 candidate is always tried first.
  void Init(const std::string& ipv4Url, const std::string& ipv6Url, bool preferV6);
  // Starts a lookup; `callback` runs once when it ends. Without a valid candidate it runs at
  // once, unsuccessful.
  void DoTest(std::function<void()> callback);
  void TestUpdate();
  bool Testing() const { return _testing; }

  const UrlCandidate& IPv4() const { return _ipv4; }
  const UrlCandidate& IPv6() const { return _ipv6; }

  // The last test found at least one address.
  bool bTestSuccess = false;

 private:
  void TestRespond(std::uint64_t lookup, const player::DnsAnswer& answer);
  void TestNoRespond();
  void TestFinished();
  void ClearTempResult();

  UrlCandidate _ipv4;
  UrlCandidate _ipv6;
  bool _valid = false;
  bool _testing = false;
  float _testDuration = 0;
  std::shared_ptr<player::DnsLookup> _tempResult;
  std::function<void()> _testCallback;
  std::uint64_t _lookupNumber = 0;
  // What completions hold weakly: gone with the tester.
  std::shared_ptr<HybridNetworkUrlTester*> _self;
};

}  // namespace OrvelHybrid
