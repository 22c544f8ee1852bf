// The SSO probes against real servers on 127.0.0.1 (HTTPS with a private test CA): what each kind
// of answer makes of a probe, the 12-second time-out on virtual time, the fastest-first hand-out
// with ticks measured on the virtual clock, the diagnosis tester's result callback, and runs that
// follow each other on the same testers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netdiag/ProbeWaits.h"
#include "netdiag/sso/Hybrid_SSOTester.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "player/net/TimedWait.h"
#include "player/net/WebRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/TempFolder.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEngine.h"

namespace ssotest {
namespace {

using OrvelHot::SSOTester::SSOTesterHttpWebRequest;
using OrvelHot::SSOTester::TestStatus;
using OrvelHybrid::Hybrid_SSOTester;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// The `ip` member is read back through the parsed record, and the whole text must come back
// unchanged from Result().
const std::string kPass = R"({"action":1,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})";

// Virtual seconds to run frames while waiting for the time-out: the time-out is due after 12
// virtual seconds but runs on a worker thread in real time, while frames keep moving the clock.
constexpr double kTimeOutBound = 120.0;

// Gives an https base on a port that refuses connections. With plain http the probe would end at
// the scheme check and never try to connect.
std::string RefusedBase() {
  return "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/api2/";
}

// The order of the members matters: the authority writes into the folder, and the server files are
// issued by the authority, so each must be built after the one it uses. They are destroyed in
// reverse.
struct ProbeTest : ::testing::Test {
  testsupport::TestEngine test;
  testsupport::TempFolder folder;
  testsupport::TestCertificateAuthority authority{folder.Path()};
  testsupport::TestCertificateAuthority::ServerFiles files = authority.IssueServerCertificate();

  // The CA file is a process-wide setting of WebRequest. It makes the servers' certificates
  // acceptable here, and TearDown has to take it back so that later tests don't depend on a file
  // in this fixture's folder.
  void SetUp() override { player::WebRequest::SetCaFile(authority.CaFile().string()); }
  void TearDown() override {
    SSOTesterHttpWebRequest::Clear();
    Hybrid_SSOTester::Clear();
    Hybrid_SSOTester::SetRetCallback({});
    player::WebRequest::SetCaFile("");
  }

  std::unique_ptr<LoopbackHttpServer> Https() {
    return std::make_unique<LoopbackHttpServer>(files.certFile, files.keyFile);
  }

  // An HTTPS server whose "/api2/ssoGetIp" answers `body`; held back while `hang`.
  std::unique_ptr<LoopbackHttpServer> ProbeServer(const std::string& body, bool hang) {
    auto server = Https();
    server->Post("/api2/ssoGetIp", [body](const RecordedRequest&) { return Reply::Text(body); });
    server->SetHang(hang);
    return server;
  }

  // Looks the tester up in the current list on every call, so it follows a new Init. The index
  // must be within the list; it is not checked.
  static std::shared_ptr<SSOTesterHttpWebRequest> Tester(int index) {
    return SSOTesterHttpWebRequest::Testers()[static_cast<std::size_t>(index)];
  }
  // Lets `server` answer and waits, with the virtual clock standing still, until tester `index`
  // has finished.
  static void Release(LoopbackHttpServer& server, int index) {
    // Since the clock does not move during the wait, the tester's cost is exactly the virtual time
    // at which its server was released, however long the real answer takes.
    server.SetHang(false);
    ASSERT_TRUE(WaitReal([index] { return Tester(index)->Finished(); }));
  }
};

// One run holds a probe for each kind of ending. Success means only that an answer arrived: a
// false or missing `succ`, an empty body and HTML all end as Success without passing. A refused
// request, a bad HTTP status or an oversized body ends as Error, and silence ends as Timeout.
TEST_F(ProbeTest, EachKindOfAnswerEndsTheProbeItsOwnWay) {
  auto server = Https();
  server->Post("/pass/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(kPass); });
  server->Post("/fail/ssoGetIp",
               [](const RecordedRequest&) { return Reply::Text(R"({"succ":false,"ip":"x"})"); });
  server->Post("/nosucc/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(R"({"action":1})"); });
  server->Post("/empty/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(""); });
  server->Post("/html/ssoGetIp", [](const RecordedRequest&) { return Reply::Text("<html>busy</html>"); });
  // The body would pass by itself, so this shows that an HTTP 500 decides the outcome before the
  // body is looked at.
  server->ServeStatus("/busy/ssoGetIp", 500, kPass);
  // Numbers the answer record cannot hold: the answer is read as no record at all.
  server->Post("/huge/ssoGetIp",
               [](const RecordedRequest&) { return Reply::Text(R"({"succ":true,"err":1e300,"ip":"x"})"); });
  server->Post("/endless/ssoGetIp",
               [](const RecordedRequest&) { return Reply::Endless(std::string(65536, ' ')); });
  // This server would give a passing answer if it were asked, so an Error here can come only from
  // the refusal of the http scheme.
  LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.Post("/api2/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(kPass); });
  auto silent = ProbeServer(kPass, true);
  // A second authority that the CA file set in SetUp does not include. Its server also offers a
  // passing answer, so only the certificate check can fail this probe.
  testsupport::TestCertificateAuthority stranger(folder.Path(), "stranger");
  const auto strangerFiles = stranger.IssueServerCertificate();
  LoopbackHttpServer untrusted(strangerFiles.certFile, strangerFiles.keyFile);
  untrusted.Post("/api2/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(kPass); });

  struct Case {
    const char* name;
    std::string base;
    TestStatus status;
    bool passed;
    bool answerRecord;
    std::optional<std::string> result;
    std::optional<std::string> error;  // exact, or "Exception: " for any exception text
  };
  const std::optional<std::string> none;
  const std::vector<Case> cases = {
      {"succ true", server->Url("/pass/"), TestStatus::Success, true, true, kPass, none},
      {"succ false", server->Url("/fail/"), TestStatus::Success, false, true, R"({"succ":false,"ip":"x"})",
       none},
      {"no succ", server->Url("/nosucc/"), TestStatus::Success, false, true, R"({"action":1})", none},
      {"empty body", server->Url("/empty/"), TestStatus::Success, false, false, "", none},
      {"not JSON", server->Url("/html/"), TestStatus::Success, false, false, "<html>busy</html>", none},
      {"HTTP 500", server->Url("/busy/"), TestStatus::Error, false, false, none,
       "Exception: HTTP status 500"},
      {"a number out of range", server->Url("/huge/"), TestStatus::Success, false, false,
       R"({"succ":true,"err":1e300,"ip":"x"})", none},
      {"an answer over 1 MiB", server->Url("/endless/"), TestStatus::Error, false, false, none,
       "Exception: The answer body is over 1048576 bytes"},
      {"plain http", plain.Url("/api2/"), TestStatus::Error, false, false, none,
       "Exception: refused: only https URLs are fetched, not http://"},
      {"refused", RefusedBase(), TestStatus::Error, false, false, none, "Exception: "},
      {"untrusted certificate", untrusted.Url("/api2/"), TestStatus::Error, false, false, none,
       "Exception: "},
      {"empty entry", "", TestStatus::Error, false, false, none, "Exception: "},
      {"never answers", silent->Url("/api2/"), TestStatus::Timeout, false, false, none, "Time out"},
  };
  std::vector<std::string> urls;
  for (const Case& c : cases) urls.push_back(c.base);
  // These two indexes are counted from the end of the table: the silent probe must stay last and
  // the empty entry just before it. New cases belong above them.
  const int silentIndex = static_cast<int>(cases.size()) - 1;
  const int emptyIndex = silentIndex - 1;

  SSOTesterHttpWebRequest::Init(urls);
  // The method name is appended even to an empty base, so the URL is not empty. That is why this
  // entry ends as Error and not as InvalidUrl.
  EXPECT_EQ(Tester(emptyIndex)->Url(), "ssoGetIp");
  SSOTesterHttpWebRequest::TestUrls();
  // The entry without a base URL is no absolute URL: it ends before anything else happens.
  EXPECT_TRUE(Tester(emptyIndex)->Finished());
  EXPECT_EQ(Tester(emptyIndex)->Status(), TestStatus::Error);

  // Waits in real time with the virtual clock at rest, so the time-out cannot end any of these
  // probes before their own answer or error does.
  ASSERT_TRUE(WaitReal([&] {
    for (int i = 0; i < silentIndex; ++i)
      if (!Tester(i)->Finished()) return false;
    return true;
  }));
  EXPECT_TRUE(SSOTesterHttpWebRequest::Testing());
  EXPECT_TRUE(SSOTesterHttpWebRequest::AnyPassed());
  // Only index 0 has `succ` true, though several others have the status Success as well.
  EXPECT_EQ(SSOTesterHttpWebRequest::PassedCollection(), std::vector<int>{0});
  EXPECT_EQ(Tester(silentIndex)->Status(), TestStatus::Pending);

  // Just before the time-out the silent probe is still open; then it ends as Timeout.
  ASSERT_TRUE(test.RunUntil([&] { return test.Now() >= 11.9; }, 12.0));
  EXPECT_TRUE(SSOTesterHttpWebRequest::Testing());
  EXPECT_FALSE(Tester(silentIndex)->Finished());
  ASSERT_TRUE(test.RunUntil([] { return !SSOTesterHttpWebRequest::Testing(); }, kTimeOutBound));
  EXPECT_GE(test.Now(), 12.0);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Tester i belongs to case i because the URLs were added in table order.
    const auto tester = Tester(static_cast<int>(i));
    EXPECT_TRUE(tester->Finished());
    EXPECT_EQ(tester->Status(), c.status);
    EXPECT_EQ(tester->Passed(), c.passed);
    EXPECT_EQ(tester->ResultObject().has_value(), c.answerRecord);
    EXPECT_EQ(tester->Result(), c.result);
    // There are three kinds of expectation: no error at all, the bare prefix for texts that depend
    // on the system's network or TLS messages, and otherwise the exact text.
    if (!c.error) {
      EXPECT_EQ(tester->Error(), std::nullopt);
    } else if (*c.error == "Exception: ") {
      ASSERT_TRUE(tester->Error().has_value());
      EXPECT_EQ(tester->Error()->rfind("Exception: ", 0), 0u) << *tester->Error();
      // The error must be longer than the prefix, so an exception without any text would fail
      // here.
      EXPECT_GT(tester->Error()->size(), c.error->size());
    } else {
      EXPECT_EQ(tester->Error(), c.error);
    }
  }
  EXPECT_EQ(Tester(0)->ResultObject()->ip, "127.0.0.1");
  EXPECT_EQ(Tester(0)->TesterName(), "HttpWebRequest");

  // The http URL was refused before anything was sent: the server never saw a request.
  EXPECT_TRUE(plain.Requests().empty());

  // The probe on the wire: a POST with the two headers and an empty body.
  const auto requests = server->Requests();
  // Eight paths are set up on this server and each is probed by one entry, so eight requests also
  // mean that no probe was sent twice, not even after the 500.
  ASSERT_EQ(requests.size(), 8u);
  for (const RecordedRequest& request : requests) {
    SCOPED_TRACE(request.path);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Type"), "text/html;charset=UTF-8");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    // The empty body is announced with an explicit length of 0 instead of the header being left
    // out.
    EXPECT_EQ(request.Header("Content-Length"), "0");
    EXPECT_EQ(request.body, "");
  }
}

// Servers are released in the order 2, 0, 1 with half a virtual second between them, so the order
// by speed differs from the order by index and a hand-out by index would fail.
TEST_F(ProbeTest, ThePassedServersAreHandedOutFastestFirstByVirtualTicksAndThenAgain) {
  std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
  for (int i = 0; i < 3; ++i) servers.push_back(ProbeServer(kPass, true));
  // Index 3 answers at once but with `succ` false. It is the earliest to finish, yet it must not
  // count as passed or be handed out.
  servers.push_back(ProbeServer(R"({"succ":false})", false));
  std::vector<std::string> urls;
  for (auto& server : servers) urls.push_back(server->Url("/api2/"));

  SSOTesterHttpWebRequest::Init(urls);
  SSOTesterHttpWebRequest::TestUrls();
  // All three requests must have arrived before the clock moves, so that each probe is known to be
  // open and waiting for its server.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(servers[static_cast<std::size_t>(i)]->WaitForRequests(1, kBound));
  ASSERT_TRUE(WaitReal([] { return Tester(3)->Finished(); }));
  EXPECT_FALSE(SSOTesterHttpWebRequest::AnyPassed());

  // Index 2 answers at once, index 0 half a second later, index 1 a whole second later.
  Release(*servers[2], 2);
  EXPECT_TRUE(SSOTesterHttpWebRequest::AnyPassed());  // the others are still open
  EXPECT_EQ(Tester(0)->Status(), TestStatus::Pending);
  test.Clock().Advance(0.5);
  Release(*servers[0], 0);
  test.Clock().Advance(0.5);
  Release(*servers[1], 1);

  EXPECT_EQ(Tester(2)->TickCost(), 0);
  // The clock moved by 0.5 s twice, at 10,000,000 ticks a second: index 0 costs 5,000,000 and
  // index 1 costs 10,000,000.
  EXPECT_EQ(Tester(0)->TickCost(), 5'000'000);
  EXPECT_EQ(Tester(1)->TickCost(), 10'000'000);
  EXPECT_EQ(SSOTesterHttpWebRequest::PassedCollection(), (std::vector<int>{0, 1, 2}));
  std::vector<int> handedOut;
  // Seven draws from three passed testers go round twice and begin a third round.
  for (int i = 0; i < 7; ++i) handedOut.push_back(SSOTesterHttpWebRequest::NextSafeIndex());
  EXPECT_EQ(handedOut, (std::vector<int>{2, 0, 1, 2, 0, 1, 2}));
}

// The clock never moves here, so both probes cost the same number of ticks although index 1 really
// answers first. The order must come from the index, not from the order of arrival.
TEST_F(ProbeTest, EqualTicksGoToTheLowerIndexWhicheverAnsweredFirst) {
  auto first = ProbeServer(kPass, true);
  auto second = ProbeServer(kPass, true);
  SSOTesterHttpWebRequest::Init({first->Url("/api2/"), second->Url("/api2/")});
  SSOTesterHttpWebRequest::TestUrls();
  ASSERT_TRUE(first->WaitForRequests(1, kBound));
  ASSERT_TRUE(second->WaitForRequests(1, kBound));
  Release(*second, 1);
  // While only index 1 has passed it is the whole collection; index 0 joins later and still goes
  // ahead of it in the hand-out.
  EXPECT_EQ(SSOTesterHttpWebRequest::PassedCollection(), std::vector<int>{1});
  Release(*first, 0);
  EXPECT_EQ(Tester(0)->TickCost(), Tester(1)->TickCost());
  std::vector<int> handedOut;
  for (int i = 0; i < 3; ++i) handedOut.push_back(SSOTesterHttpWebRequest::NextSafeIndex());
  EXPECT_EQ(handedOut, (std::vector<int>{0, 1, 0}));
}

// Seven probes cover the different endings, and the same testers run twice. Each ending must give
// exactly one callback per run, with 1 only for a pass.
TEST_F(ProbeTest, TheDiagnosisTesterReportsEveryProbeOncePerRun) {
  auto server = Https();
  server->Post("/ok/ssoGetIp", [](const RecordedRequest&) {
    return Reply::Text(
        R"({"succ":true,"bd_url_list":["https://cdn1/x","https://cdn2/y"],"dma":true,"is_enc":true})");
  });
  server->Post("/no/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(R"({"succ":false})"); });
  server->ServeStatus("/busy/ssoGetIp", 500);
  auto silent = ProbeServer(kPass, true);

  // Shared with the callback, which runs on worker threads and may outlive this scope.
  struct Reports {
    std::mutex mutex;
    std::map<int, std::vector<int>> byId;  // CurTestId -> passed flags, in order
  };
  // The callback captures this pointer by value and so shares ownership: a late report still finds
  // a live mutex and map after the test body has ended.
  auto state = std::make_shared<Reports>();
  Hybrid_SSOTester::SetRetCallback([state](int id, int passed) {
    std::lock_guard lock(state->mutex);
    state->byId[id].push_back(passed);
  });
  // Adds up the flags of all ids under the lock, since workers may be adding to the map at the
  // same time. It must not be called while the same thread already holds that mutex.
  auto reportCount = [state] {
    std::lock_guard lock(state->mutex);
    std::size_t n = 0;
    for (const auto& [id, flags] : state->byId) n += flags.size();
    return n;
  };

  // Init gives each tester the next number from this static counter. Setting it to 0 first makes
  // the ids equal to the list indexes, 0 to 6, and leaves the counter at 7; the checks below rely
  // on that.
  Hybrid_SSOTester::TestId = 0;
  Hybrid_SSOTester::Init({server->Url("/ok/"), server->Url("/no/"), server->Url("/busy/"), RefusedBase(),
                          silent->Url("/api2/"), "", server->Url("/ok/")});
  auto testers = Hybrid_SSOTester::Testers();
  // The URL was a good one until now, so the InvalidUrl expected for index 6 comes from this call
  // alone. Index 5 differs: its empty base became `ssoGetIp` at Init, which fails as Error.
  testers[6]->SetUrl(std::string());  // emptied from outside: InvalidUrl
  for (std::size_t i = 0; i < testers.size(); ++i) EXPECT_EQ(testers[i]->CurTestId(), static_cast<int>(i));
  EXPECT_EQ(Hybrid_SSOTester::TestId.load(), 7);

  const std::map<int, TestStatus> statuses = {
      {0, TestStatus::Success}, {1, TestStatus::Success}, {2, TestStatus::Error},     {3, TestStatus::Error},
      {4, TestStatus::Timeout}, {5, TestStatus::Error},   {6, TestStatus::InvalidUrl}};
  // The second pass starts the same testers without a new Init. Their ids stay the same, so each
  // id has one flag after the first run and two after the second.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Hybrid_SSOTester::TestUrls();
    // Every probe but the silent one answers before the virtual clock moves on.
    ASSERT_TRUE(WaitReal([&] {
      // Index 4 is the silent server, which can end only through the time-out.
      for (std::size_t i = 0; i < testers.size(); ++i)
        if (i != 4 && !testers[i]->Finished()) return false;
      return true;
    }));
    ASSERT_TRUE(test.RunUntil([] { return !Hybrid_SSOTester::Testing(); }, kTimeOutBound));
    // A report may arrive after the run has closed, so the test waits for the total: 7 after the
    // first run and 14 after the second. The pause that follows gives any surplus report a chance
    // to show up.
    ASSERT_TRUE(WaitReal([&] { return reportCount() >= 7u * static_cast<std::size_t>(run); }));
    LetStragglersLand();
    // The lock is held to the end of this pass of the loop and let go before the next TestUrls,
    // whose callbacks need the same mutex.
    std::lock_guard lock(state->mutex);
    ASSERT_EQ(state->byId.size(), 7u);
    for (const auto& [id, flags] : state->byId) {
      SCOPED_TRACE(id);
      ASSERT_EQ(flags.size(), static_cast<std::size_t>(run));
      // Only id 0 passes. Id 1 also has the status Success, but its answer says `succ` false, so
      // it is reported as 0.
      EXPECT_EQ(flags.back(), id == 0 ? 1 : 0);
      EXPECT_EQ(testers[static_cast<std::size_t>(id)]->Status(), statuses.at(id));
    }
  }
  ASSERT_TRUE(testers[0]->ResultObject().has_value());
  EXPECT_EQ(testers[0]->ResultObject()->bd_url_list,
            (std::vector<std::string>{"https://cdn1/x", "https://cdn2/y"}));
  EXPECT_TRUE(testers[0]->ResultObject()->dma);
  EXPECT_TRUE(testers[0]->ResultObject()->is_enc);
  // An answer that says no is still a readable record, so having a record must not be taken for a
  // pass.
  EXPECT_TRUE(testers[1]->ResultObject().has_value());
  EXPECT_FALSE(testers[1]->Passed());
  EXPECT_EQ(testers[0]->TesterName(), "HybridWebRequest");
  EXPECT_EQ(Hybrid_SSOTester::PassedCollection(), std::vector<int>{0});
}

// Stopping a run aborts its request, and the news of that abort can arrive after the next run has
// begun on the same tester. It must be recognised as belonging to the old run, or it would end the
// new probe as an Error. Several rounds give the timing more chances to go wrong.
TEST_F(ProbeTest, TheAbortedRequestOfAStoppedRunDoesNotEndTheNextRun) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto silent = ProbeServer(kPass, true);
    SSOTesterHttpWebRequest::Init({silent->Url("/api2/")});
    const auto tester = Tester(0);
    SSOTesterHttpWebRequest::TestUrls();
    // The first request must really be on its way; otherwise there would be nothing to abort.
    ASSERT_TRUE(silent->WaitForRequests(1, kBound));
    SSOTesterHttpWebRequest::StopTest();  // ends the probe and aborts its request
    EXPECT_EQ(tester->Status(), TestStatus::Timeout);
    SSOTesterHttpWebRequest::TestUrls();  // at once, before the abort has been reported
    // The count covers both runs, so 2 means that the new run's own request has arrived.
    ASSERT_TRUE(silent->WaitForRequests(2, kBound));
    // Leaves time for the old request's abort to be reported; the checks for Pending mean little
    // before that.
    LetStragglersLand();
    EXPECT_EQ(tester->Status(), TestStatus::Pending);
    EXPECT_FALSE(tester->Finished());
    EXPECT_EQ(tester->Error(), std::nullopt);

    // The new run's own answer still finishes it.
    silent->SetHang(false);
    ASSERT_TRUE(WaitReal([&] { return tester->Finished(); }));
    EXPECT_TRUE(tester->Passed());
    SSOTesterHttpWebRequest::StopTest();
  }
}

// Each run has its own 12-second limit. The times are chosen so that the first run's limit, at 12
// s, falls inside the second run, which lasts from 5 s to 17 s.
TEST_F(ProbeTest, TheTimeOutOfAnEarlierRunDoesNotStopALaterOne) {
  auto silent = ProbeServer(kPass, true);
  SSOTesterHttpWebRequest::Init({silent->Url("/api2/")});
  const auto tester = Tester(0);
  SSOTesterHttpWebRequest::TestUrls();  // run 1 at 0 s: time-out due at 12 s
  ASSERT_TRUE(silent->WaitForRequests(1, kBound));
  test.Clock().Advance(1.0);
  SSOTesterHttpWebRequest::StopTest();
  // The clock goes from 1 s to 5 s between the runs, which sets the two limits 5 s apart and
  // leaves room to look in between.
  test.Clock().Advance(4.0);
  SSOTesterHttpWebRequest::TestUrls();  // run 2 at 5 s: time-out due at 17 s
  ASSERT_TRUE(silent->WaitForRequests(2, kBound));

  test.Clock().Advance(7.5);  // 12.5 s
  // Together with the pause below, this gives the old time-out a chance to act at 12.5 s. Without
  // the waits, the checks could succeed merely because it had not been handled yet.
  player::TimedWait::WaitForTimerCheck();
  LetStragglersLand();
  EXPECT_TRUE(SSOTesterHttpWebRequest::Testing());
  EXPECT_EQ(tester->Status(), TestStatus::Pending);

  // Now the second run's own limit has passed as well, so this time the run must close.
  test.Clock().Advance(5.0);  // 17.5 s
  ASSERT_TRUE(WaitReal([] { return !SSOTesterHttpWebRequest::Testing(); }));
  EXPECT_EQ(tester->Status(), TestStatus::Timeout);
  // The cost runs from the second start at 5 s to the clock's reading at the finish, 17.5 s: 12.5
  // s, or 125,000,000 ticks. It is not cut down to the 12-second limit, and the first run adds
  // nothing to it.
  EXPECT_EQ(tester->TickCost(), 125'000'000);
}

}  // namespace
}  // namespace ssotest
