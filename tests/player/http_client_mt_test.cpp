// The asynchronous HTTP client: its own transfer thread, callbacks on worker threads, abort and
// shutdown, against real loopback servers.
#include "player/net/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "player/net/WebRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/SharedTestCa.h"
#include "support/TempFolder.h"
#include "support/TestCertificateAuthority.h"

namespace {

using player::HttpClient;
using player::HttpClientRequest;
using player::HttpClientResponse;
using player::HttpClientStatus;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using namespace std::chrono_literals;

// A bound for waits on real network work, far above what any of it takes.
constexpr auto kBound = 30s;

// The loopback servers speak HTTPS with the shared test certificate, which every test trusts.
class HttpClientTest : public ::testing::Test {
 protected:
  // A member of the fixture, so it is built before each test body runs and goes away only after
  // the clients and servers that the body declares as locals.
  testsupport::TrustSharedTestCa trust;
};

// What one request's callback saw; the callback must run exactly once.
struct Outcome {
  // Atomic because callbacks count on worker threads while the test thread reads the total.
  std::atomic<int> calls{0};
  std::promise<HttpClientResponse> response;
  // Must stay below the promise: members are initialised in declaration order, and this one is
  // taken from it.
  std::future<HttpClientResponse> future = response.get_future();
  // A plain field is enough here: it is written before set_value and read after Get() returns, and
  // the promise and future order the two.
  std::thread::id thread;

  // The lambda holds a bare this, so an Outcome has to stay at its address and outlive any
  // callback that may still come. Only the first call fulfils the promise; a second set_value
  // would throw on the worker thread, so further calls just raise the count for the test to check.
  HttpClientRequest::Callback Callback() {
    return [this](const HttpClientResponse& r) {
      if (calls.fetch_add(1) == 0) {
        thread = std::this_thread::get_id();
        response.set_value(r);
      }
    };
  }
  // Good for one call per Outcome, because future.get() leaves the future without a state. When no
  // callback arrives within the bound it throws, which fails the test instead of letting it hang.
  HttpClientResponse Get() {
    if (future.wait_for(kBound) != std::future_status::ready) throw std::runtime_error("no callback");
    return future.get();
  }
};

TEST_F(HttpClientTest, APostProbeGetsItsAnswerOnAWorkerThread) {
  HttpClient client;
  LoopbackHttpServer server;
  server.Post("/sso/ssoGetIp", [](const RecordedRequest&) {
    return Reply::Text(R"({"action":1,"succ":true,"err":0,"err_t":0,"ip":"10.0.0.1"})");
  });

  auto request = HttpClientRequest::Create(server.Url("/sso/ssoGetIp"), client);
  request->SetMethod("POST");
  request->SetHeader("Content-Type", "text/html;charset=UTF-8");
  request->SetHeader("Accept", "*/*");
  EXPECT_EQ(request->OpenRequestStream().Size(), 0u);  // opened, nothing written
  Outcome outcome;
  request->BeginGetResponse(outcome.Callback());
  const HttpClientResponse response = outcome.Get();

  EXPECT_EQ(response.status, HttpClientStatus::Completed);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_TRUE(response.IsSuccessStatusCode());
  EXPECT_EQ(response.body, R"({"action":1,"succ":true,"err":0,"err_t":0,"ip":"10.0.0.1"})");
  EXPECT_EQ(response.error, "");
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  // Checked straight after the callback delivered its response, so the request has to count as
  // finished by the time the callback runs, not some time later.
  EXPECT_TRUE(request->IsFinished());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "text/html;charset=UTF-8");
  EXPECT_EQ(requests[0].Header("Accept"), "*/*");
  // A POST whose stream was opened but never written to still announces an empty body with an
  // explicit length of 0.
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
  EXPECT_EQ(requests[0].body, "");
  // The late second start does nothing.
  request->BeginGetResponse(outcome.Callback());
  // Leaves time for a wrong second callback to arrive; it would show as a count of 2, since the
  // Outcome ignores its response.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(outcome.calls.load(), 1);
}

TEST_F(HttpClientTest, RequestsRunSideBySideAndEachEndsItsOwnWay) {
  HttpClient client;
  LoopbackHttpServer server;
  server.ServeStatus("/missing", 404, "not here");
  server.Post("/echo", [](const RecordedRequest& r) { return Reply::Text("got " + r.body); });
  // The reply breaks off early. The case below expects Failed with status code 0, so the part that
  // did arrive must not pass as a short but complete answer.
  server.Get("/cut", [](const RecordedRequest&) { return Reply::CutShort("abc", 100); });
  // A server of its own, because hanging is set for the server as a whole and would stall the
  // other cases too.
  LoopbackHttpServer hanging;
  hanging.ServeStatus("/h", 200, "never");
  hanging.SetHang(true);
  testsupport::TempFolder folder;
  // An authority the fixture does not trust, so the certificate it issues has to be refused and
  // "secret" must never reach the callback as a body.
  testsupport::TestCertificateAuthority stranger(folder.Path(), "stranger");
  const auto strangerFiles = stranger.IssueServerCertificate();
  LoopbackHttpServer untrusted(strangerFiles.certFile, strangerFiles.keyFile);
  untrusted.ServeStatus("/m", 200, "secret");

  struct Case {
    const char* name;
    std::string url;
    std::string method;
    std::string body;
    // In seconds. Only the hanging case sets one, 1 second; the cases that pass 0 are expected to
    // end for other reasons.
    int timeout;
    HttpClientStatus status;
    long statusCode;
    // Compared only when the case expects Completed; failed cases are checked for a non-empty
    // error instead.
    std::string answer;
  };
  std::vector<Case> cases = {
      {"echo", server.Url("/echo"), "POST", "a=1", 0, HttpClientStatus::Completed, 200, "got a=1"},
      {"404", server.Url("/missing"), "GET", "", 0, HttpClientStatus::Completed, 404, "not here"},
      {"refused", "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/", "GET", "", 0,
       HttpClientStatus::Failed, 0, ""},
      {"cut short", server.Url("/cut"), "GET", "", 0, HttpClientStatus::Failed, 0, ""},
      {"time-out", hanging.Url("/h"), "GET", "", 1, HttpClientStatus::Failed, 0, ""},
      {"untrusted", untrusted.Url("/m"), "GET", "", 0, HttpClientStatus::Failed, 0, ""},
  };
  // Held by pointer because each callback keeps the address of its Outcome: when the vector grows,
  // only the pointers move.
  std::vector<std::unique_ptr<Outcome>> outcomes;
  std::vector<std::shared_ptr<HttpClientRequest>> requests;
  // Starts all the requests before waiting for any, so that they overlap; waiting inside this loop
  // would run them one after another.
  for (const Case& c : cases) {
    auto request = HttpClientRequest::Create(c.url, client);
    request->SetMethod(c.method);
    request->OpenRequestStream().Write(c.body);
    request->SetTimeoutSeconds(c.timeout);
    outcomes.push_back(std::make_unique<Outcome>());
    request->BeginGetResponse(outcomes.back()->Callback());
    requests.push_back(request);
  }
  // Waits in starting order, whatever order they finish in. An early finisher's response simply
  // stays in its future until its turn.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const HttpClientResponse response = outcomes[i]->Get();
    // Completed means that an answer arrived, whatever its code: the 404 case is Completed with
    // its body, and only IsSuccessStatusCode tells it from the 200. Failed means there was no
    // usable answer, and the code is then 0.
    EXPECT_EQ(response.status, cases[i].status);
    EXPECT_EQ(response.statusCode, cases[i].statusCode);
    if (cases[i].status == HttpClientStatus::Completed) {
      EXPECT_EQ(response.body, cases[i].answer);
      EXPECT_EQ(response.IsSuccessStatusCode(), cases[i].statusCode == 200);
    } else {
      EXPECT_FALSE(response.error.empty());
      EXPECT_FALSE(response.IsSuccessStatusCode());
    }
  }
  // There is no pause after the last callback, so a request must have left the client's count
  // before its callback hands over the response.
  EXPECT_EQ(client.OpenRequests(), 0u);
}

TEST_F(HttpClientTest, AnAnswerOverItsLimitOrARedirectToPlainHttpFails) {
  HttpClient client;
  // Declared before the redirecting server, whose handler refers to it, so it is destroyed after
  // that server.
  LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.ServeStatus("/ssoGetIp", 200, R"({"succ":true})");
  LoopbackHttpServer server;
  // This body has no end of its own, so only the size limit can finish the request. Sixteen pieces
  // of 4096 bytes make exactly 65536, which is still allowed; the next one goes over.
  server.Get("/endless", [](const RecordedRequest&) { return Reply::Endless(std::string(4096, '{')); });
  server.Get("/to-plain", [&plain](const RecordedRequest&) {
    Reply reply;
    // A 307 is a redirect that a client may follow by itself, and here it leads from HTTPS to
    // plain HTTP.
    reply.status = 307;
    reply.headers.emplace_back("Location", plain.Url("/ssoGetIp"));
    return reply;
  });

  auto endless = HttpClientRequest::Create(server.Url("/endless"), client);
  endless->SetMaxBodyBytes(65536);
  Outcome tooLong;
  endless->BeginGetResponse(tooLong.Callback());
  const HttpClientResponse cut = tooLong.Get();
  EXPECT_EQ(cut.status, HttpClientStatus::Failed);
  EXPECT_EQ(cut.error, "The answer body is over 65536 bytes");

  auto redirected = HttpClientRequest::Create(server.Url("/to-plain"), client);
  Outcome refused;
  redirected->BeginGetResponse(refused.Callback());
  // Holds whether the request fails outright or hands back the 307 itself. The firm requirement is
  // the next check: the plain server must not have seen any request.
  EXPECT_FALSE(refused.Get().IsSuccessStatusCode());
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(HttpClientTest, HttpsVerifiesAgainstTheConfiguredAuthority) {
  HttpClient client;
  testsupport::TempFolder folder;
  testsupport::TestCertificateAuthority authority(folder.Path());
  const auto files = authority.IssueServerCertificate();
  LoopbackHttpServer server(files.certFile, files.keyFile);
  server.ServeStatus("/ssoGetIp", 200, "{}");
  // The client exists already at this point, so the authority has to be looked up after its
  // construction. The setting is static, not tied to this client, and is made before the request
  // begins.
  player::WebRequest::SetCaFile(authority.CaFile().string());
  auto request = HttpClientRequest::Create(server.Url("/ssoGetIp"), client);
  Outcome outcome;
  request->BeginGetResponse(outcome.Callback());
  const HttpClientResponse response = outcome.Get();
  EXPECT_EQ(response.status, HttpClientStatus::Completed);
  EXPECT_EQ(response.body, "{}");
}

TEST_F(HttpClientTest, AbortEndsAnOpenRequestOnceFromAnyThread) {
  HttpClient client;
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "never");
  // With the answer held back, the request cannot complete, which leaves the abort as the cause of
  // its end.
  server.SetHang(true);

  auto request = HttpClientRequest::Create(server.Url("/h"), client);
  Outcome outcome;
  request->BeginGetResponse(outcome.Callback());
  // Waits until the request has reached the server, so the abort hits a transfer under way and not
  // one still queued.
  ASSERT_TRUE(server.WaitForRequests(1, kBound));
  std::thread other([&] { request->Abort(); });
  other.join();
  const HttpClientResponse response = outcome.Get();
  EXPECT_EQ(response.status, HttpClientStatus::Aborted);
  EXPECT_FALSE(response.error.empty());
  request->Abort();  // already reported: nothing more
  EXPECT_EQ(outcome.calls.load(), 1);

  // Aborted before it began: reported as aborted, nothing is sent.
  auto early = HttpClientRequest::Create(server.Url("/h"), client);
  // There is no callback to tell yet, so the request has to remember the abort and report it once
  // BeginGetResponse supplies one.
  early->Abort();
  Outcome earlyOutcome;
  early->BeginGetResponse(earlyOutcome.Callback());
  EXPECT_EQ(earlyOutcome.Get().status, HttpClientStatus::Aborted);
  // The single request counted here is the first one, from before the abort; the early one added
  // nothing.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpClientTest, EveryRequestReportsExactlyOnceWhenAbortsRaceAnswers) {
  HttpClient client;
  LoopbackHttpServer server;
  server.ServeStatus("/p", 200, "pong");
  server.SetDelay(2ms);  // keeps answers in flight while the aborts arrive
  constexpr int kCount = 40;
  std::vector<std::unique_ptr<Outcome>> outcomes;
  std::vector<std::shared_ptr<HttpClientRequest>> requests;
  // Both vectors are filled before the threads start and keep their size afterwards, so the
  // threads can index them without a lock.
  for (int i = 0; i < kCount; ++i) {
    requests.push_back(HttpClientRequest::Create(server.Url("/p"), client));
    outcomes.push_back(std::make_unique<Outcome>());
  }
  std::thread starter([&] {
    for (int i = 0; i < kCount; ++i) requests[i]->BeginGetResponse(outcomes[i]->Callback());
  });
  // Runs with no ordering against the starter, so an abort may land before its request begins,
  // during the transfer or after the answer. It takes the even indexes, 0 to 38, which is 20 of
  // the 40.
  std::thread aborter([&] {
    for (int i = 0; i < kCount; i += 2) requests[i]->Abort();
  });
  starter.join();
  aborter.join();
  for (int i = 0; i < kCount; ++i) {
    const HttpClientResponse response = outcomes[i]->Get();
    // Odd requests are not aborted, so they must complete even though their neighbours are being
    // torn down on the same client.
    if (i % 2 == 1) {
      EXPECT_EQ(response.status, HttpClientStatus::Completed) << i;
      EXPECT_EQ(response.body, "pong") << i;
    } else {
      // Either ending is right for an even request, depending on who won the race; Failed is not,
      // since an abort has its own status.
      EXPECT_TRUE(response.status == HttpClientStatus::Completed ||
                  response.status == HttpClientStatus::Aborted)
          << i;
    }
  }
  std::this_thread::sleep_for(20ms);  // room for a wrong second report
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(outcomes[i]->calls.load(), 1) << i;
  EXPECT_EQ(client.OpenRequests(), 0u);
}

TEST_F(HttpClientTest, ShuttingTheClientDownAbortsWhatIsStillOpen) {
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "never");
  server.SetHang(true);
  // The outcome and the request live outside the block below, so both are still there when the
  // client's destructor has to report the abort.
  Outcome outcome;
  std::shared_ptr<HttpClientRequest> request;
  {
    HttpClient client;
    request = HttpClientRequest::Create(server.Url("/h"), client);
    request->BeginGetResponse(outcome.Callback());
    ASSERT_TRUE(server.WaitForRequests(1, kBound));
    EXPECT_EQ(client.OpenRequests(), 1u);
  }
  EXPECT_EQ(outcome.Get().status, HttpClientStatus::Aborted);
  request->Abort();  // the client is gone; harmless

  // A request of a client that is gone is reported as aborted when started.
  Outcome late;
  std::shared_ptr<HttpClientRequest> orphan;
  {
    HttpClient client;
    // Created but not started while the client lives, so the client has no callback to run for it
    // when it goes; the report has to come from BeginGetResponse afterwards.
    orphan = HttpClientRequest::Create(server.Url("/h"), client);
  }
  orphan->BeginGetResponse(late.Callback());
  EXPECT_EQ(late.Get().status, HttpClientStatus::Aborted);
}

TEST_F(HttpClientTest, OnlyAbsoluteHttpsUrlsAndSoundHeadersAreAccepted) {
  HttpClient client;
  // Relative paths, an empty string, other schemes and URLs without a host. The one with port 1 is
  // complete except for its plain http scheme; the same address with https is accepted below.
  for (const char* url : {"ssoGetIp", "", "/ssoGetIp", "ftp://127.0.0.1/x", "file:///etc/hosts", "http://",
                          "http://127.0.0.1:1/sso/ssoGetIp", "https://"}) {
    EXPECT_THROW(HttpClientRequest::Create(url, client), std::invalid_argument) << url;
  }
  auto request = HttpClientRequest::Create("https://127.0.0.1:1/sso/ssoGetIp", client);
  // A line break inside the value would end this header and let the rest be sent as a second one.
  EXPECT_THROW(request->SetHeader("X-Bad", "a\r\nInjected: yes"), std::invalid_argument);
  EXPECT_THROW(request->SetHeader("Bad Name", "v"), std::invalid_argument);
  EXPECT_THROW(request->SetMethod("PO ST"), std::invalid_argument);

  LoopbackHttpServer server;
  server.ServeStatus("/ok", 200, "fine");
  auto started = HttpClientRequest::Create(server.Url("/ok"), client);
  Outcome outcome;
  started->BeginGetResponse(outcome.Callback());
  // "POST" is a valid method, so what is refused is the change after the start. That must hold
  // even if the answer has already arrived, as the test does not wait for it first.
  EXPECT_THROW(started->SetMethod("POST"), std::logic_error);
  EXPECT_THROW(started->OpenRequestStream(), std::logic_error);
  EXPECT_EQ(outcome.Get().body, "fine");
}

}  // namespace
