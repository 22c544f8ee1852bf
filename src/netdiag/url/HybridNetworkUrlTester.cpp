/*
 * Runs one DNS lookup at a time and reduces it to bTestSuccess and a single callback. Init fills
 * the candidates, DoTest starts the lookup, and either its answer in TestRespond or the time-out
 * in TestUpdate ends the test; both ways meet in TestFinished. An answer counts only while
 * _testing is set and its number equals _lookupNumber.
 */
#include "netdiag/url/HybridNetworkUrlTester.h"

#include "data/util/Logger.h"
#include "player/Engine.h"
#include "player/net/DnsResolver.h"

namespace OrvelHybrid {

void HybridNetworkUrlTester::UrlCandidate::SetUrl(const std::string& url) {
  if (url == Url) return;
  Reset();
  if (url.empty()) return;
  Url = url;
  // The last colon is the one cut at, because a bracketed literal has colons of its own:
  // "[::1]:443" gives "[::1]".
  const std::size_t colon = url.rfind(':');
  Address = colon != std::string::npos && colon > 0 ? url.substr(0, colon) : url;
  IsValid = !Address.empty();
}

void HybridNetworkUrlTester::UrlCandidate::Reset() {
  Url.clear();
  Address.clear();
  IsValid = false;
}

HybridNetworkUrlTester::HybridNetworkUrlTester() : _self(std::make_shared<HybridNetworkUrlTester*>(this)) {}

HybridNetworkUrlTester::~HybridNetworkUrlTester() {
  ClearTempResult();
}

void HybridNetworkUrlTester::Init(const std::string& ipv4Url, const std::string& ipv6Url, bool /*preferV6*/) {
  _ipv4.SetUrl(ipv4Url);
  _ipv6.SetUrl(ipv6Url);
  bTestSuccess = false;
  _valid = _ipv4.IsValid || _ipv6.IsValid;
}

void HybridNetworkUrlTester::DoTest(std::function<void()> callback) {
  bTestSuccess = false;
  // A lookup still pending belongs to an earlier test: it is abandoned, its answer dropped.
  ClearTempResult();
  // Stored before the early exit below, since TestNoRespond runs it from there too.
  _testCallback = std::move(callback);
  std::string host = _ipv6.IsValid ? _ipv6.Address : _ipv4.IsValid ? _ipv4.Address : "";
  if (!_valid || host.empty()) {
    TestNoRespond();
    return;
  }
  // "[::1]" is looked up as "::1"; the candidate keeps its brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  _testDuration = 0;
  _testing = true;
  // The number and _testing are set before LookUp: the completion carries the number, and
  // TestRespond checks both.
  const std::uint64_t number = ++_lookupNumber;
  std::weak_ptr<HybridNetworkUrlTester*> self = _self;
  _tempResult = player::DnsResolver::Shared().LookUp(host, [self, number](const player::DnsAnswer& answer) {
    if (auto tester = self.lock()) (*tester)->TestRespond(number, answer);
  });
}

void HybridNetworkUrlTester::TestUpdate() {
  if (!_testing) return;
  _testDuration += player::Engine::Current().UnscaledDeltaTime();
  if (_testDuration > TEST_DURATION) {
    Logger::LogYellow("NetworkUrlTester test timeout.");
    TestNoRespond();
  }
}

void HybridNetworkUrlTester::TestRespond(std::uint64_t lookup, const player::DnsAnswer& answer) {
  // Only the current lookup of a test still under way may decide it.
  if (lookup != _lookupNumber || !_testing) return;
  Logger::LogYellow("NetworkUrlTester test respond.");
  // This lookup has ended, so it is dropped here and TestNoRespond finds nothing left to abandon.
  _tempResult.reset();
  if (!answer.ok) {
    Logger::LogYellow("NetworkUrlTester get list fail.");
    TestNoRespond();
    return;
  }
  Logger::LogYellow("NetworkUrlTester get list success.");
  // An answer that is ok but has no address still ends the test, with bTestSuccess left false.
  if (!answer.addresses.empty() && !answer.addresses.front().empty()) bTestSuccess = true;
  TestFinished();
}

void HybridNetworkUrlTester::TestNoRespond() {
  ClearTempResult();
  TestFinished();
}

void HybridNetworkUrlTester::TestFinished() {
  // The callback is moved out and the state cleared before the call, so a callback may start the
  // next DoTest without its new state being wiped.
  std::function<void()> callback = std::move(_testCallback);
  _testCallback = nullptr;
  _testing = false;
  _testDuration = 0;
  if (callback) callback();
}

void HybridNetworkUrlTester::ClearTempResult() {
  if (_tempResult) _tempResult->Abandon();
  _tempResult.reset();
}

}  // namespace OrvelHybrid
