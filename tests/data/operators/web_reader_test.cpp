// The web readers and the poster against a real HTTPS server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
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
#include "support/SharedTestCa.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

using namespace OrvelHybrid;
using testsupport::Reply;

namespace {

// Virtual time runs ahead of the real network; tests that are not about the time limit give one a
// loaded machine cannot reach.
constexpr float kNoLimit = 1e6f;

struct WebReaderTest : ::testing::Test {
  testsupport::TrustSharedTestCa trust;
  testsupport::TestEngine test;
  testsupport::LoopbackHttpServer server;

  void RunToEnd(HybridDataOperator& op, double maxSeconds = 600) {
    player::Routine routine = op.Operation();
    ASSERT_TRUE(test.RunUntil([&] { return !routine.Step(); }, maxSeconds));
  }
  // The server takes every request to "/h" (GET) and "/post" (POST) and answers none; the form
  // is one to post.
  player::WebForm NeverAnswer() {
    server.ServeFile("/h", "late");
    server.ServeStatus("/post", 200, "");
    server.SetHang(true);
    player::WebForm form;
    form.AddField("ch", "orvel_google");
    return form;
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

TEST_F(WebReaderTest, EveryRequestGetsATimeoutOfItsOwnOfAtLeastOneSecond) {
  struct Case {
    float timeout;
    int seconds;
  };
  for (Case c : {Case{29.5f, 30}, Case{29.4f, 29}, Case{0.5f, 1}, Case{0.49f, 1}, Case{0.3f, 1},
                 Case{0.0f, 1}, Case{-1.0f, 1}})
    EXPECT_EQ(RequestTimeoutFor(c.timeout), c.seconds) << c.timeout;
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
  testsupport::LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.ServeFile("/m", "forged");
  struct Case {
    std::string url;
    int code;
  };
  const Case cases[] = {
      {server.Url("/missing"), 3},
      {server.Url("/broken"), 3},
      {"https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/m", 2},
      {server.Url("/short"), 4},
      {plain.Url("/m"), 2},  // refused before anything is sent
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
  EXPECT_TRUE(plain.Requests().empty());
}

// A body over the limit would come again on every attempt: the first one fails the operator with
// the request's text, and the transfer stops at the limit.
TEST_F(WebReaderTest, ABodyOverTheLimitFailsTheOperatorAtOnce) {
  server.Get("/endless",
             [](const testsupport::RecordedRequest&) { return Reply::Endless(std::string(8192, 'x')); });
  server.Post("/endless",
              [](const testsupport::RecordedRequest&) { return Reply::Endless(std::string(8192, 'x')); });
  const std::string overLimit = "The answer body is over 65536 bytes";

  HybridWebDataReader reader(server.Url("/endless"), "", std::uint64_t{65536}, 3, kNoLimit, true);
  RunToEnd(reader);
  EXPECT_EQ(reader.Error().value_or(""), overLimit);
  EXPECT_FALSE(reader.Data());
  EXPECT_EQ(reader.LastResultCode(), 4);

  HybridWebDataReaderLimitSpeed paced(server.Url("/endless"), "", 3, kNoLimit, true, 0);
  paced.MaxBodyBytes = 65536;
  RunToEnd(paced);
  EXPECT_EQ(paced.Error().value_or(""), overLimit);
  EXPECT_FALSE(paced.Data());

  player::WebForm form;
  form.AddField("t", "1");
  HybridWebDataPoster poster(server.Url("/endless"), form, 3, kNoLimit, true);
  poster.MaxAnswerBytes = 65536;
  RunToEnd(poster);
  EXPECT_EQ(poster.Error().value_or(""), overLimit);
  EXPECT_FALSE(poster.Success());
  EXPECT_EQ(server.Requests().size(), 3u);  // one attempt each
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

// A server that takes every request and never answers. Each web operator ends by its time limit on
// the engine clock, its request cut short as a connection error, long before the request's own
// time-out (the same number of seconds, but of real time, which runs slower here) would end it.
TEST_F(WebReaderTest, EveryWebOperatorEndsByItsTimeLimitOnAServerThatNeverAnswers) {
  const player::WebForm form = NeverAnswer();
  // Each operator is built right before it runs: its time limit counts from construction.
  constexpr float kTimeout = 3;
  auto check = [&](HybridDataOperator& op, const char* name) {
    const double started = test.Now();
    RunToEnd(op, 60);
    EXPECT_EQ(op.Error().value_or(""), "Operation failed, timeout") << name;
    EXPECT_GT(test.Now(), op.Deadline()) << name;
    EXPECT_LE(test.Now() - started, kTimeout + 0.25) << name << ": the request outlived the time limit";
  };
  {
    HybridWebDataReader reader(server.Url("/h"), "", 3, kTimeout, true);
    check(reader, "reader");
    EXPECT_EQ(reader.LastResultCode(), 2);
    EXPECT_FALSE(reader.Data());
  }
  {
    HybridWebDataReaderLimitSpeed paced(server.Url("/h"), "", 3, kTimeout, true, 1000);
    check(paced, "paced reader");
    EXPECT_FALSE(paced.Data());
  }
  {
    HybridWebDataPoster poster(server.Url("/post"), form, 3, kTimeout, true);
    check(poster, "poster");
    EXPECT_EQ(poster.ResultCode(), 2);
  }
  EXPECT_TRUE(server.WaitForRequests(3, std::chrono::seconds(10)));  // each one was sent and held
}

// The same server with the engine clock held still, so that the time limit never passes: what
// ends each request is its own time-out, which a time limit under 0.5 seconds still gives. The
// poster's timed-out attempts report a connection error and end with the "max retry" text.
TEST_F(WebReaderTest, ATimeLimitUnderHalfASecondStillGivesEachRequestATimeout) {
  const player::WebForm form = NeverAnswer();
  auto runFrozen = [&](HybridDataOperator& op) {
    player::Routine routine = op.Operation();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (routine.Step()) {
      if (std::chrono::steady_clock::now() >= giveUp) return false;
      test.RunFrame(0.0);
      test.Engine().Idle(1);
    }
    return true;
  };

  HybridWebDataReader reader(server.Url("/h"), "", 1, 0.3f, true);
  ASSERT_TRUE(runFrozen(reader)) << "a request without a time-out of its own never ended";
  EXPECT_EQ(reader.LastResultCode(), 2);
  EXPECT_EQ(reader.Error().value_or(""), "Operation failed, max retry reached :1");

  HybridWebDataPoster poster(server.Url("/post"), form, 2, 0.3f, true);
  ASSERT_TRUE(runFrozen(poster)) << "a request without a time-out of its own never ended";
  EXPECT_EQ(poster.ResultCode(), 2);
  EXPECT_FALSE(poster.Success());
  EXPECT_EQ(poster.Error().value_or(""), "Operation failed, max retry reached :2");
  EXPECT_EQ(server.Requests().size(), 3u);  // one per attempt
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

// A link slower than the limit: 100 bytes by the first poll, the other 100 by the second. Each
// interval measures 500 bytes per second, under the limit of 800 (the 200 bytes of both together
// would measure 1,000), so the reader never waits beyond its 0.2-second polls.
TEST_F(WebReaderTest, PacedReaderOnALinkSlowerThanItsLimitOnlyPolls) {
  server.Get("/h", [](const testsupport::RecordedRequest&) {
    return Reply::PausedAfter(std::string(200, 'x'), 100);
  });
  HybridWebDataReaderLimitSpeed reader(server.Url("/h"), "", 1, kNoLimit, true, 800);
  const double started = test.Now();
  player::Routine routine = reader.Operation();
  // Frames that do not move virtual time let each piece arrive in real time before its poll.
  auto letBytesArrive = [&] {
    int idleFrames = 0;
    test.RunUntil([&] { return ++idleFrames > 300; }, 1.0, 0.0);
  };
  routine.Step();
  letBytesArrive();
  ASSERT_TRUE(test.RunUntil([&] { return !routine.Step() || reader.LastDownloadedBytes() > 0; }, 1.0, 0.01));
  EXPECT_EQ(reader.LastDownloadedBytes(), 100u);
  server.ResumePaused();
  letBytesArrive();
  ASSERT_TRUE(test.RunUntil([&] { return !routine.Step(); }, 5, 0.01));
  EXPECT_TRUE(reader.Success());
  EXPECT_EQ(reader.LastDownloadedBytes(), 200u);
  EXPECT_NEAR(test.Now() - started, 0.4, 0.02);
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
