// The web readers and the poster against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/operators/HybridInpackDataReader.h"
#include "data/operators/HybridWebDataPoster.h"
#include "data/operators/HybridWebDataReader.h"
#include "data/operators/HybridWebDataReaderLimitSpeed.h"
#include "data/operators/WebRequestTimeout.h"
#include "data/util/MD5Helper.h"
#include "player/Application.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

using namespace OrvelHybrid;
using testsupport::Reply;

namespace {

// Virtual time runs ahead of the real network; tests that are not about the time limit give one a
// loaded machine cannot reach.
constexpr float kNoLimit = 1e6f;

struct WebReaderTest : ::testing::Test {
  testsupport::TestEngine test;
  testsupport::LoopbackHttpServer server;

  void RunToEnd(HybridDataOperator& op, double maxSeconds = 600) {
    player::Routine routine = op.Operation();
    ASSERT_TRUE(test.RunUntil([&] { return !routine.Step(); }, maxSeconds));
  }
  static std::string Text(const ByteBlock& block) {
    return block ? std::string(block->begin(), block->end()) : "<null>";
  }
};

TEST_F(WebReaderTest, RequestTimeoutRounding) {
  struct Case {
    float timeout;
    int seconds;
  };
  for (Case c :
       {Case{29.5f, 30}, Case{29.4f, 29}, Case{0.49f, 0}, Case{0.5f, 1}, Case{-1.0f, 0}, Case{40.0f, 40}})
    EXPECT_EQ(RequestTimeoutSeconds(c.timeout), c.seconds) << c.timeout;
}

TEST_F(WebReaderTest, SuccessWithAndWithoutExpectedHash) {
  server.ServeFile("/m", "manifest bytes");
  const std::string md5 = MD5Helper::String2MD5("manifest bytes");
  for (const std::string& expected : {std::string(), md5}) {
    HybridWebDataReader reader(server.Url("/m"), expected, 3, kNoLimit, true);
    RunToEnd(reader);
    EXPECT_TRUE(reader.Success()) << expected;
    EXPECT_EQ(Text(reader.Data()), "manifest bytes");
  }
  std::string lower = md5;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  HybridWebDataReader lowerCase(server.Url("/m"), lower, 2, kNoLimit, true);
  RunToEnd(lowerCase);
  EXPECT_FALSE(lowerCase.Success());
  EXPECT_EQ(Text(lowerCase.Data()), "<null>");
  EXPECT_EQ(lowerCase.Error().value_or(""), "Operation failed, max retry reached :2");
}

TEST_F(WebReaderTest, FailuresLeaveNoDataAndReportTheirCode) {
  server.ServeStatus("/missing", 404, "not here");
  server.ServeStatus("/broken", 500, "oops");
  server.Get("/short", [](const testsupport::RecordedRequest&) { return Reply::CutShort("abc", 100); });
  struct Case {
    std::string url;
    int code;
  };
  const Case cases[] = {
      {server.Url("/missing"), 3},
      {server.Url("/broken"), 3},
      {"http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/m", 2},
      {server.Url("/short"), 4},
  };
  for (const Case& c : cases) {
    HybridWebDataReader reader(c.url, "", 2, kNoLimit, true);
    RunToEnd(reader);
    EXPECT_FALSE(reader.Success()) << c.url;
    EXPECT_EQ(Text(reader.Data()), "<null>") << c.url;
    EXPECT_EQ(reader.LastResultCode(), c.code) << c.url;
    EXPECT_EQ(reader.Error().value_or(""), "Operation failed, max retry reached :2") << c.url;
  }
  // Each attempt made one request: two for each of the three server cases.
  EXPECT_EQ(server.Requests().size(), 6u);
}

TEST_F(WebReaderTest, ServerThatNeverAnswersEndsAsConnectionError) {
  server.ServeFile("/m", "late");
  server.SetHang(true);
  HybridWebDataReader reader(server.Url("/m"), "", 1, 1.4f, true);  // requests time out after 1 s
  RunToEnd(reader);
  server.SetHang(false);
  EXPECT_EQ(reader.LastResultCode(), 2);
  EXPECT_FALSE(reader.Success());
}

TEST_F(WebReaderTest, InpackReaderReadsThePackageThroughFileUrls) {
  testsupport::TempFolder package;
  {
    std::FILE* f = std::fopen((package.Path() / "__orvm").c_str(), "wb");
    std::fputs("packaged", f);
    std::fclose(f);
  }
  player::Application::Configure({package.Path().string(), package.Path().string(), package.Path().string()});
  HybridInpackDataReader present("__orvm", MD5Helper::String2MD5("packaged"), 3, kNoLimit, true);
  RunToEnd(present);
  EXPECT_TRUE(present.Success());
  EXPECT_EQ(Text(present.Data()), "packaged");
  EXPECT_EQ(present.PathToFile, "file://" + package.Path().string() + "/__orvm");

  HybridInpackDataReader missing("nothing", "", 3, kNoLimit, true);
  RunToEnd(missing);
  EXPECT_EQ(missing.Error().value_or(""), "Operation failed, max retry reached :3");
}

TEST_F(WebReaderTest, PacedReaderWaitsOutTheExcessOnVirtualTime) {
  // 2,000,000 bytes arrive within the first poll: the rate measures 10,000,000 per second and the
  // reader waits 1.8 seconds more, ending about 2 seconds after its start.
  server.ServeFile("/h", std::string(2000000, 'x'));
  HybridWebDataReaderLimitSpeed reader(server.Url("/h"), "", 1, kNoLimit, true, 1000000);
  const double started = test.Now();
  player::Routine routine = reader.Operation();
  // Frames that do not move virtual time let the transfer finish in real time before the first
  // 0.2-second poll falls due.
  routine.Step();
  int idleFrames = 0;
  test.RunUntil([&] { return server.Requests().size() == 1 && ++idleFrames > 300; }, 1.0, 0.0);
  ASSERT_TRUE(test.RunUntil([&] { return !routine.Step(); }, 30, 0.01));
  EXPECT_TRUE(reader.Success());
  EXPECT_EQ(reader.LastDownloadedBytes(), 2000000u);
  EXPECT_NEAR(test.Now() - started, 2.0, 0.05);
}

TEST_F(WebReaderTest, PosterResultCodesAndChecks) {
  server.ServeStatus("/ok", 200, "");
  server.ServeStatus("/err", 500, "");
  player::WebForm form;
  form.AddField("ch", "orvel_google");
  HybridWebDataPoster ok(server.Url("/ok"), form, 3, kNoLimit, true);
  RunToEnd(ok);
  EXPECT_TRUE(ok.Success());
  EXPECT_EQ(ok.ResultCode(), 1);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].body, "ch=orvel_google");

  HybridWebDataPoster failing(server.Url("/err"), form, 2, kNoLimit, true);
  RunToEnd(failing);
  EXPECT_EQ(failing.ResultCode(), 3);
  EXPECT_EQ(failing.Error().value_or(""), "Operation failed, max retry reached :2");

  HybridWebDataPoster noUrl("", form, 3, kNoLimit, true);
  RunToEnd(noUrl);
  EXPECT_EQ(noUrl.Error().value_or(""), "Post data failed url is null or empty");
  EXPECT_EQ(noUrl.ResultCode(), 0);
  HybridWebDataPoster noData(server.Url("/ok"), std::nullopt, 3, kNoLimit, true);
  RunToEnd(noData);
  EXPECT_EQ(noData.Error().value_or(""), "Post data failed data is null");
  EXPECT_EQ(server.Requests().size(), 3u);  // the two bad inputs sent nothing
}

}  // namespace
