// The text web client on real loopback servers: it goes straight to the server whatever proxy the
// environment names, refuses bodies over 1 MiB, outlives its client, completes on the main thread
// and is dropped when its answer comes after the engine's end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "player/net/TextWebClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/SharedTestCa.h"
#include "support/TestEngine.h"

namespace {

using player::TextDownloadResult;
using player::TextWebClient;

// Checks text downloads against a loopback server while the test thread drives the engine, since
// the answers must arrive on the main thread. The fixture keeps the trusted test authority, the
// engine and the server alive for the length of a test. Download starts a transfer, lets the
// client go and runs the engine until the callback has filled in the result. The last test does
// without the fixture, because there the engine has to end before the server answers.
struct TextWebClientTest : ::testing::Test {
  testsupport::TrustSharedTestCa trust;
  testsupport::TestEngine test;
  testsupport::LoopbackHttpServer server;

  // Downloads `url` with a client released at once; the result and the thread it came on.
  std::optional<TextDownloadResult> Download(const std::string& url, bool* onMain = nullptr) {
    // The callback writes to these locals by reference, so the function may not return while the
    // callback can still run. An empty optional after the wait means that no answer came within
    // the limit.
    std::optional<TextDownloadResult> result;
    {
      TextWebClient client;
      client.DownloadStringAsync(url, [&](const TextDownloadResult& r) {
        result = r;
        if (onMain) *onMain = test.Engine().MainThread().IsMainThread();
      });
    }
    test.RunUntil([&] { return result.has_value(); }, 30);
    return result;
  }
};

TEST_F(TextWebClientTest, IgnoresTheEnvironmentsProxy) {
  // Connections to this port are refused, so a client that honoured one of these variables would
  // fail instead of reaching the server. The no_proxy pair is cleared because an exception for
  // loopback there would hide such a client.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort());
  ::setenv("http_proxy", proxy.c_str(), 1);
  ::setenv("HTTPS_PROXY", proxy.c_str(), 1);
  ::setenv("ALL_PROXY", proxy.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  server.ServeFile("/tester", "probe text", "text/plain");
  bool onMain = false;
  const auto result = Download(server.Url("/tester"), &onMain);
  ::unsetenv("http_proxy");
  ::unsetenv("HTTPS_PROXY");
  ::unsetenv("ALL_PROXY");
  // Checked only after the variables are removed: a failing ASSERT leaves the test at once and
  // would otherwise leave the proxy set for later tests in this process.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->text, "probe text");
  EXPECT_GT(result->arrivalTicks, 0);
  EXPECT_TRUE(onMain);
}

TEST_F(TextWebClientTest, FailuresComeThroughTheSameCompletion) {
  // The limit is inclusive: 1048576 bytes arrive whole, 1048577 fail.
  server.ServeFile("/limit", std::string(TextWebClient::kMaxTextBytes, 'a'), "text/plain");
  server.ServeFile("/over", std::string(TextWebClient::kMaxTextBytes + 1, 'a'), "text/plain");
  server.ServeStatus("/missing", 404, "gone");
  const auto limit = Download(server.Url("/limit"));
  ASSERT_TRUE(limit);
  EXPECT_TRUE(limit->ok);
  EXPECT_EQ(limit->text.size(), TextWebClient::kMaxTextBytes);

  // The second member is a fragment to look for in the error, not the whole message.
  const std::pair<std::string, std::string> failing[] = {
      {server.Url("/over"), "over 1048576 bytes"},
      {server.Url("/missing"), "HTTP status 404"},
      {"http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/tester", ""},
      {"no url at all", "not an absolute"},
  };
  for (const auto& [url, why] : failing) {
    const auto result = Download(url);
    ASSERT_TRUE(result) << url;
    EXPECT_FALSE(result->ok) << url;
    EXPECT_TRUE(result->text.empty()) << url;
    EXPECT_NE(result->error.find(why), std::string::npos) << url << ": " << result->error;
  }
}

TEST(TextWebClientEndTest, ADownloadThatOutlivesItsEngineIsDropped) {
  testsupport::TrustSharedTestCa trust;
  testsupport::LoopbackHttpServer server;
  server.ServeFile("/tester", "late", "text/plain");
  // Holds the answer back long enough for the inner block to end the engine first.
  server.SetDelay(std::chrono::milliseconds(200));
  // Shared with the callback by value, so the flag stays valid however long the download keeps the
  // callback.
  auto called = std::make_shared<std::atomic<bool>>(false);
  // Weak, so the test itself does not keep the context alive; its expiry shows that the download
  // has let go of it too.
  std::weak_ptr<player::MainThreadContext> context;
  {
    testsupport::TestEngine test;
    context = test.Engine().MainThreadPtr();
    TextWebClient().DownloadStringAsync(server.Url("/tester"),
                                        [called](const TextDownloadResult&) { called->store(true); });
  }
  // The answer comes after the engine's end: nothing runs it, nothing is left waiting for it.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!context.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Outlasts the 200 ms delay even if the context expired early, giving a wrongly delivered
  // callback time to set the flag before it is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(context.expired());
  EXPECT_FALSE(called->load());
}

}  // namespace
