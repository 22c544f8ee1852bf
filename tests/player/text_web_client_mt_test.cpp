// The text web client on real loopback servers: it goes straight to the server whatever proxy the
// environment names, refuses bodies over 1 MiB, outlives its client and completes on the main
// thread; and the main-thread poster that workers may hold past the engine's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "player/net/TextWebClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/TestEngine.h"

namespace {

using player::TextDownloadResult;
using player::TextWebClient;

struct TextWebClientTest : ::testing::Test {
  testsupport::TestEngine test;
  testsupport::LoopbackHttpServer server;

  // Downloads `url` with a client released at once; the result and the thread it came on.
  std::optional<TextDownloadResult> Download(const std::string& url, bool* onMain = nullptr) {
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
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->text, "probe text");
  EXPECT_GT(result->arrivalTicks, 0);
  EXPECT_TRUE(onMain);
}

TEST_F(TextWebClientTest, FailuresComeThroughTheSameCompletion) {
  server.ServeFile("/limit", std::string(TextWebClient::kMaxTextBytes, 'a'), "text/plain");
  server.ServeFile("/over", std::string(TextWebClient::kMaxTextBytes + 1, 'a'), "text/plain");
  server.ServeStatus("/missing", 404, "gone");
  const auto limit = Download(server.Url("/limit"));
  ASSERT_TRUE(limit);
  EXPECT_TRUE(limit->ok);
  EXPECT_EQ(limit->text.size(), TextWebClient::kMaxTextBytes);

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

TEST(MainThreadPosterTest, PostsAfterTheEnginesEndAreDropped) {
  std::shared_ptr<player::MainThreadPoster> poster;
  auto token = std::make_shared<int>(0);
  {
    testsupport::TestEngine test;
    poster = test.Engine().Poster();
    int ran = 0;
    std::thread([&] { EXPECT_TRUE(poster->Post([&ran] { ++ran; })); }).join();
    EXPECT_EQ(ran, 0);  // never inline
    test.RunFrame();
    EXPECT_EQ(ran, 1);
  }
  EXPECT_FALSE(poster->IsOpen());
  std::weak_ptr<int> watch = token;
  std::thread([&, token = std::move(token)]() mutable {
    EXPECT_FALSE(poster->Post([token] { FAIL() << "ran after the engine's end"; }));
  }).join();
  EXPECT_TRUE(watch.expired());  // the dropped work released what it held
}

}  // namespace
