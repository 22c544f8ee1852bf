// The DNS reachability tester against a loopback DNS responder (never the machine's DNS), on
// virtual frame time: the candidate forms, IPv6 first, the three failing answers, the time-out
// counted on unscaled frames only, and late answers that change neither a reported outcome nor a
// newer test. The resolver's thread makes this a threaded test.
#include <gtest/gtest.h>

#include <optional>

#include "data/util/Logger.h"
#include "netdiag/url/HybridNetworkUrlTester.h"
#include "player/EngineLog.h"
#include "player/net/DnsResolver.h"
#include "support/LoopbackDnsServer.h"
#include "support/TestEngine.h"

namespace {

using OrvelHybrid::HybridNetworkUrlTester;

TEST(UrlCandidateTest, AddressIsTheUrlWithoutItsLastColonPart) {
  struct Case {
    const char* url;
    const char* address;
    bool valid;
  };
  const Case cases[] = {
      {"game.example.test:8080", "game.example.test", true},
      {"game.example.test", "game.example.test", true},
      {":8080", ":8080", true},                      // the only colon stands first: kept whole
      {"[2001:db8::1]:443", "[2001:db8::1]", true},  // a bracketed literal keeps its brackets
      {"", "", false},
  };
  for (const Case& c : cases) {
    HybridNetworkUrlTester::UrlCandidate candidate;
    candidate.SetUrl(c.url);
    EXPECT_EQ(candidate.Address, c.address) << c.url;
    EXPECT_EQ(candidate.IsValid, c.valid) << c.url;
    EXPECT_EQ(candidate.Url, c.url) << c.url;
  }
}

class UrlTesterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player::EngineLog::SetEcho(false);
    Logger::DEBUG = true;
    player::DnsResolver::Shared().SetServers({dns.Address()});
    dns.AddHost("v4.example.test", {"192.0.2.10"});
    dns.AddHost("v6.example.test", {"2001:db8::10"});
    dns.AddEmpty("empty.example.test");
    dns.AddSilent("silent.example.test");
  }
  void TearDown() override { Logger::DEBUG = false; }

  // Starts a test and counts its callbacks.
  void Start(HybridNetworkUrlTester& tester) {
    tester.DoTest([this] { ++callbacks; });
  }
  // Runs frames, each followed by the owner's TestUpdate, until the callback came.
  bool RunUntilCalledBack(HybridNetworkUrlTester& tester, int wanted = 1) {
    return engine.RunUntil(
        [&] {
          tester.TestUpdate();
          return callbacks >= wanted;
        },
        30);
  }

  testsupport::LoopbackDnsServer dns;
  testsupport::TestEngine engine;
  player::LogCapture log;
  int callbacks = 0;
};

TEST_F(UrlTesterTest, LooksUpTheIpv6CandidateFirstWhateverThePreference) {
  HybridNetworkUrlTester tester;
  tester.Init("v4.example.test:80", "v6.example.test:443", false);
  Start(tester);
  ASSERT_TRUE(RunUntilCalledBack(tester));
  EXPECT_TRUE(tester.bTestSuccess);
  EXPECT_TRUE(dns.WasAsked("v6.example.test"));
  EXPECT_FALSE(dns.WasAsked("v4.example.test"));
  EXPECT_TRUE(log.Contains("NetworkUrlTester get list success."));
  EXPECT_FALSE(tester.Testing());

  // Without a valid IPv6 candidate the IPv4 one is asked.
  tester.Init("v4.example.test:80", "", true);
  Start(tester);
  ASSERT_TRUE(RunUntilCalledBack(tester, 2));
  EXPECT_TRUE(tester.bTestSuccess);
  EXPECT_TRUE(dns.WasAsked("v4.example.test"));
}

TEST_F(UrlTesterTest, EachFailingAnswerCallsBackOnceUnsuccessful) {
  struct Case {
    const char* host;
    const char* logLine;
  };
  const Case cases[] = {
      {"unknown.example.test:80", "NetworkUrlTester get list fail."},   // NXDOMAIN
      {"empty.example.test:80", "NetworkUrlTester get list success."},  // an answer without addresses
      {"silent.example.test:80", "NetworkUrlTester test timeout."},     // no answer at all
  };
  for (const Case& c : cases) {
    log.Clear();
    callbacks = 0;
    HybridNetworkUrlTester tester;
    tester.Init(c.host, "", false);
    Start(tester);
    ASSERT_TRUE(RunUntilCalledBack(tester)) << c.host;
    EXPECT_FALSE(tester.bTestSuccess) << c.host;
    EXPECT_TRUE(log.Contains(c.logLine)) << c.host;
    engine.RunFrames(5);
    EXPECT_EQ(callbacks, 1) << c.host;
  }
}

TEST_F(UrlTesterTest, WithoutAValidCandidateItCallsBackAtOnce) {
  HybridNetworkUrlTester tester;
  tester.Init("", "", false);
  Start(tester);
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(tester.bTestSuccess);
  EXPECT_FALSE(tester.Testing());
  EXPECT_TRUE(dns.Questions().empty());
}

TEST_F(UrlTesterTest, ABracketedLiteralIsLookedUpWithoutItsBrackets) {
  HybridNetworkUrlTester tester;
  tester.Init("", "[::1]:443", false);
  Start(tester);
  ASSERT_TRUE(RunUntilCalledBack(tester));
  EXPECT_TRUE(tester.bTestSuccess);
  EXPECT_EQ(tester.IPv6().Address, "[::1]");
  EXPECT_TRUE(dns.Questions().empty());  // a literal answers itself
}

TEST_F(UrlTesterTest, TheTimeOutCountsUnscaledFrameTimeOfTheOwnersUpdatesOnly) {
  HybridNetworkUrlTester tester;
  tester.Init("silent.example.test:80", "", false);
  Start(tester);
  engine.Engine().SetTimeScale(0);  // a pausing dialog: the scaled delta is 0
  // Frames without TestUpdate do not count.
  engine.RunFrames(20, 1.0);
  EXPECT_EQ(callbacks, 0);
  // Exactly 8 seconds is not yet more than 8.
  for (int i = 0; i < 8; ++i) {
    engine.RunFrame(1.0);
    tester.TestUpdate();
  }
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(tester.Testing());
  engine.RunFrame(0.25);
  tester.TestUpdate();
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(tester.bTestSuccess);
  EXPECT_FALSE(tester.Testing());
}

TEST_F(UrlTesterTest, AnAnswerAfterTheTimeOutChangesNothing) {
  dns.Hold();
  HybridNetworkUrlTester tester;
  tester.Init("v4.example.test:80", "", false);
  Start(tester);
  ASSERT_TRUE(dns.WasAsked("v4.example.test") ||
              engine.RunUntil([&] { return dns.WasAsked("v4.example.test"); }, 5));
  for (int i = 0; i < 9; ++i) {
    engine.RunFrame(1.0);
    tester.TestUpdate();
  }
  ASSERT_EQ(callbacks, 1);
  dns.Release();
  engine.RunUntil([] { return player::DnsResolver::Shared().OpenQueries() == 0; }, 10);
  engine.RunFrames(5);
  EXPECT_FALSE(tester.bTestSuccess);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(UrlTesterTest, ANewTestAbandonsThePendingLookup) {
  dns.Hold();
  HybridNetworkUrlTester tester;
  tester.Init("v4.example.test:80", "", false);
  int first = 0;
  tester.DoTest([&] { ++first; });
  ASSERT_TRUE(engine.RunUntil([&] { return dns.WasAsked("v4.example.test"); }, 5));
  tester.Init("unknown.example.test:80", "", false);
  Start(tester);
  ASSERT_TRUE(engine.RunUntil([&] { return dns.WasAsked("unknown.example.test"); }, 5));
  dns.Release();  // the first answer (an address) and the second (unknown) both arrive
  ASSERT_TRUE(RunUntilCalledBack(tester));
  engine.RunUntil([] { return player::DnsResolver::Shared().OpenQueries() == 0; }, 10);
  engine.RunFrames(5);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(callbacks, 1);
  EXPECT_FALSE(tester.bTestSuccess);
}

TEST_F(UrlTesterTest, ATesterDestroyedMidLookupIsNeverCalledBack) {
  dns.Hold();
  {
    HybridNetworkUrlTester tester;
    tester.Init("v4.example.test:80", "", false);
    Start(tester);
    ASSERT_TRUE(engine.RunUntil([&] { return dns.WasAsked("v4.example.test"); }, 5));
  }
  dns.Release();
  engine.RunUntil([] { return player::DnsResolver::Shared().OpenQueries() == 0; }, 10);
  engine.RunFrames(5);
  EXPECT_EQ(callbacks, 0);
}

}  // namespace
