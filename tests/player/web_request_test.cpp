// The engine's web request against real loopback servers, driven by an engine on virtual time.
#include "player/net/WebRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "player/net/UrlPolicy.h"
#include "player/net/WebRequestPump.h"
#include "support/HeapPeak.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/SharedTestCa.h"
#include "support/TempFolder.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEngine.h"

namespace {

using player::WebForm;
using player::WebRequest;
using player::WebRequestResult;
using testsupport::LoopbackHttpServer;
using testsupport::RecordedRequest;
using testsupport::Reply;
using testsupport::TestEngine;

// Virtual seconds are cheap: each frame also waits up to 1 ms of real time for the sockets, so a
// real second of network time costs at most 60 virtual ones at the default step.
constexpr double kLimit = 600;

// Goes by the string's length, not by a terminator, so bodies with zero bytes in them are compared
// whole.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Builds a body whose content depends on position, so that lost or swapped pieces show up in a
// comparison. The factor 7 walks through all 26 letters, and i / 251 shifts the walk by one letter
// every 251 bytes: index 0 gives 'a', 1 gives 'h', and 251 gives (1757 + 1) % 26 = 16, 'q', where
// the unshifted walk would give 'p'.
std::string Pattern(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return body;
}

// Returns false if the request is still running when the virtual time limit is reached, so callers
// assert it before they look at the result.
bool Finish(TestEngine& engine, WebRequest& request) {
  return engine.RunUntil([&] { return request.IsDone(); }, kLimit);
}

class WebRequestTest : public ::testing::Test {
 protected:
  // Declared before the engine, so the trust is in place before the engine starts and is withdrawn
  // only after it has ended.
  testsupport::TrustSharedTestCa trust;
  TestEngine engine;
};

TEST_F(WebRequestTest, GetDeliversTheBodyAndCountsBytesAsTheyArrive) {
  LoopbackHttpServer server;
  const std::string body = Pattern(200000);
  const std::size_t firstPart = 70000;
  server.Get("/data.bin", [&](const RecordedRequest&) { return Reply::PausedAfter(body, firstPart); });

  auto request = WebRequest::Get(server.Url("/data.bin?v=3"));
  // The code is 0 while there is no result and 1 after a success, as checked again below.
  EXPECT_EQ(request->ResultCode(), 0);
  request->Send();
  ASSERT_TRUE(engine.RunUntil([&] { return request->DownloadedBytes() >= firstPart; }, kLimit));
  // The server holds the rest back: the count shows the part that came, the request runs on.
  EXPECT_EQ(request->DownloadedBytes(), firstPart);
  EXPECT_FALSE(request->IsDone());
  EXPECT_EQ(request->Result(), WebRequestResult::InProgress);
  // 70000 of 200000 bytes is 0.35, so progress is measured against the whole length the server
  // announced, not against what has come so far.
  EXPECT_GT(request->Progress(), 0.3f);
  EXPECT_LT(request->Progress(), 0.4f);

  server.ResumePaused();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_EQ(request->Result(), WebRequestResult::Success);
  EXPECT_EQ(request->ResultCode(), 1);
  EXPECT_EQ(request->ResponseCode(), 200);
  EXPECT_EQ(request->Data(), Bytes(body));
  EXPECT_EQ(request->DownloadedBytes(), body.size());
  EXPECT_EQ(request->Error(), "");
  EXPECT_FLOAT_EQ(request->Progress(), 1.0f);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/data.bin");
  EXPECT_EQ(requests[0].query, "v=3");
}

TEST_F(WebRequestTest, PostSendsTheFormFieldsInOrderAsAnEncodedUtf8Form) {
  LoopbackHttpServer server;
  server.Post("/ssoCBundleError", [](const RecordedRequest&) { return Reply::Text("ok"); });

  WebForm form;
  // The name "type" is used twice, with other fields in between, to show that repeats are neither
  // merged nor moved together.
  form.AddField("type", "1");
  form.AddField("text", "J\xC3\xBCrgen & co = 100%");  // "Jürgen & co = 100%"
  form.AddField("empty", "");
  form.AddField("type", "line1\nline2");
  auto request = WebRequest::Post(server.Url("/ssoCBundleError"), form);
  request->Send();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_EQ(request->Result(), WebRequestResult::Success);
  EXPECT_EQ(request->Text(), "ok");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Separators stay bare while the same characters inside a value are escaped: & as %26 and = as
  // %3D. The ü leaves as its two UTF-8 bytes, C3 BC, and a lone line feed stays a lone %0A.
  EXPECT_EQ(requests[0].body, "type=1&text=J%C3%BCrgen+%26+co+%3D+100%25&empty=&type=line1%0Aline2");
}

TEST_F(WebRequestTest, AnswersMapToCompletionCodesByStatus) {
  LoopbackHttpServer server;
  server.ServeStatus("/ok", 200, "fine");
  server.ServeStatus("/empty", 204);
  server.ServeStatus("/bad", 400, "bad request");
  server.ServeStatus("/missing", 404, "no such file");
  server.ServeStatus("/broken", 500, "server fault");
  server.ServeStatus("/busy", 503, "later");
  server.Get("/moved", [&](const RecordedRequest&) {
    Reply reply;
    reply.status = 302;
    // A relative target, which has to be resolved against the URL that was asked for. The request
    // then reports the status of the final answer, 200, and not the 302.
    reply.headers.emplace_back("Location", "/ok");
    return reply;
  });
  struct Case {
    const char* path;
    WebRequestResult result;
    long status;
    const char* body;
  };
  const Case cases[] = {
      {"/ok", WebRequestResult::Success, 200, "fine"},
      {"/empty", WebRequestResult::Success, 204, ""},
      {"/moved", WebRequestResult::Success, 200, "fine"},  // redirects are followed
      {"/bad", WebRequestResult::ProtocolError, 400, "bad request"},
      {"/missing", WebRequestResult::ProtocolError, 404, "no such file"},
      {"/broken", WebRequestResult::ProtocolError, 500, "server fault"},
      {"/busy", WebRequestResult::ProtocolError, 503, "later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = WebRequest::Get(server.Url(c.path));
    request->Send();
    ASSERT_TRUE(Finish(engine, *request));
    EXPECT_EQ(request->Result(), c.result);
    EXPECT_EQ(request->ResponseCode(), c.status);
    // An error status still delivers the body the server sent with it, so callers can read the
    // explanation; the result, not the presence of a body, tells whether the request succeeded.
    EXPECT_EQ(request->Text(), c.body);
    if (c.result == WebRequestResult::ProtocolError) {
      EXPECT_NE(request->Error().find(std::to_string(c.status)), std::string::npos) << request->Error();
    }
  }
}

TEST_F(WebRequestTest, ARefusedConnectionIsAConnectionError) {
  // The scheme is https, so the URL itself is accepted and the failure comes from the connection.
  // With no answer there is no status, hence the 0 below.
  auto request = WebRequest::Get("https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/m");
  request->Send();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->ResponseCode(), 0);
  EXPECT_FALSE(request->Error().empty());
  EXPECT_TRUE(request->Data().empty());
}

TEST_F(WebRequestTest, ItsOwnTimeOutEndsARequestTheServerNeverAnswers) {
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "too late");
  // The server takes the request but holds back its answer, so only the request's own timeout can
  // end it before Finish gives up.
  server.SetHang(true);
  auto request = WebRequest::Get(server.Url("/h"));
  request->SetTimeout(1);
  EXPECT_EQ(request->Timeout(), 1);
  request->Send();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
  EXPECT_FALSE(request->Error().empty());
  // The request did reach the server, and a timeout does not make it try again.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WebRequestTest, ABodyCutShortIsADataProcessingError) {
  LoopbackHttpServer server;
  // Announces 5000 bytes but sends 1000. The status has already arrived by then, so the request
  // keeps the 200 and the true count of 1000, and the failure counts as one of the data, not of
  // the connection.
  server.Get("/h", [](const RecordedRequest&) { return Reply::CutShort(Pattern(1000), 5000); });
  auto request = WebRequest::Get(server.Url("/h"));
  request->Send();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(request->ResponseCode(), 200);
  EXPECT_EQ(request->DownloadedBytes(), 1000u);
  EXPECT_FALSE(request->Error().empty());
}

TEST_F(WebRequestTest, LocalFileUrlsReadPackageFilesAndAMissingOneFails) {
  testsupport::TempFolder folder;
  // The explicit length of 3 is needed: without it the string would end at the leading zero byte
  // and the binary part would be lost.
  const std::string content = Pattern(3000) + std::string("\0\x01\xFF", 3);
  const auto path = folder.Write("assets/__orvm", content);

  auto present = WebRequest::GetLocalFile("file://" + path.string());
  // A file that cannot be read fails like an unreachable server, through the result of the
  // finished request.
  auto missing = WebRequest::GetLocalFile("file://" + (folder.Path() / "assets/absent").string());
  present->Send();
  missing->Send();
  ASSERT_TRUE(Finish(engine, *present));
  ASSERT_TRUE(Finish(engine, *missing));
  EXPECT_EQ(present->Result(), WebRequestResult::Success);
  EXPECT_EQ(present->Data(), Bytes(content));
  EXPECT_EQ(present->DownloadedBytes(), content.size());
  EXPECT_EQ(missing->Result(), WebRequestResult::ConnectionError);
  EXPECT_TRUE(missing->Data().empty());
}

TEST_F(WebRequestTest, AServedFolderGivesItsFilesAndNothingOutsideIt) {
  testsupport::TempFolder folder;
  folder.Write("root/patch/__list", "1.0.1");
  // Lies beside the served root, not in it; only a path that climbs out could reach it.
  folder.Write("secret.txt", "outside");
  LoopbackHttpServer server;
  server.ServeFolder("/cdn/v1", folder.Path() / "root");
  struct Case {
    const char* path;
    WebRequestResult result;
    long status;
    const char* body;
  };
  // %2E%2E decodes to "..", so the last row asks for the file one level above the served folder.
  // It must be answered with 403, while a name that is merely absent inside the folder gives 404.
  const Case cases[] = {
      {"/cdn/v1/patch/__list", WebRequestResult::Success, 200, "1.0.1"},
      {"/cdn/v1/patch/absent", WebRequestResult::ProtocolError, 404, ""},
      {"/cdn/v1/%2E%2E/secret.txt", WebRequestResult::ProtocolError, 403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = WebRequest::Get(server.Url(c.path));
    request->Send();
    ASSERT_TRUE(Finish(engine, *request));
    EXPECT_EQ(request->Result(), c.result);
    EXPECT_EQ(request->ResponseCode(), c.status);
    EXPECT_EQ(request->Text(), c.body);
  }
}

TEST_F(WebRequestTest, HttpsSucceedsOnlyAgainstATrustedAuthority) {
  testsupport::TempFolder folder;
  testsupport::TestCertificateAuthority trusted(folder.Path(), "trusted");
  testsupport::TestCertificateAuthority stranger(folder.Path(), "stranger");
  // Both certificates are issued the same way and both servers offer the same file, so trust in
  // the authority is the only thing that can make the outcomes differ.
  const auto good = trusted.IssueServerCertificate();
  const auto bad = stranger.IssueServerCertificate();
  LoopbackHttpServer goodServer(good.certFile, good.keyFile);
  LoopbackHttpServer badServer(bad.certFile, bad.keyFile);
  goodServer.ServeFile("/m", "manifest");
  badServer.ServeFile("/m", "manifest");

  // A static setting shared by all requests and not a property of one, so it is put in place
  // before the requests are made.
  WebRequest::SetCaFile(trusted.CaFile().string());
  EXPECT_EQ(WebRequest::CaFile(), trusted.CaFile().string());
  auto ok = WebRequest::Get(goodServer.Url("/m"));
  auto untrusted = WebRequest::Get(badServer.Url("/m"));
  // "localhost" is in the certificate too.
  auto byName = WebRequest::Get("https://localhost:" + std::to_string(goodServer.Port()) + "/m");
  ok->Send();
  untrusted->Send();
  byName->Send();
  ASSERT_TRUE(Finish(engine, *ok));
  ASSERT_TRUE(Finish(engine, *untrusted));
  ASSERT_TRUE(Finish(engine, *byName));
  EXPECT_EQ(ok->Result(), WebRequestResult::Success);
  EXPECT_EQ(ok->Text(), "manifest");
  EXPECT_EQ(untrusted->Result(), WebRequestResult::ConnectionError);
  EXPECT_TRUE(untrusted->Data().empty());
  EXPECT_EQ(byName->Result(), WebRequestResult::Success);
  EXPECT_TRUE(badServer.Requests().empty());  // the handshake failed before any request

  // The system's store does not know the private authority.
  WebRequest::SetCaFile("");
  // The same URL succeeded above. Only the CA setting has changed, so a new request must follow
  // the current setting and not profit from the earlier success.
  auto systemStore = WebRequest::Get(goodServer.Url("/m"));
  systemStore->Send();
  ASSERT_TRUE(Finish(engine, *systemStore));
  EXPECT_EQ(systemStore->Result(), WebRequestResult::ConnectionError);
}

TEST_F(WebRequestTest, NothingButHttpsIsFetchedAndARefusedUrlContactsNoOne) {
  // Would hand its file to anyone who asks, so its empty request log at the end shows that the
  // refused URLs never led to a request.
  LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.ServeFile("/m", "forged");
  const std::string plainUrl = plain.Url("/m");
  struct Case {
    std::string url;
    bool local;  // through GetLocalFile
  };
  // Taking substr(4) cuts off the lower-case "http", so the second row is the same URL with its
  // scheme in capitals. The row starting with // names a host but no scheme. The file URL is
  // refused here because Get was asked, although GetLocalFile reads such URLs.
  const Case cases[] = {
      {plainUrl, false},
      {"HTTP" + plainUrl.substr(4), false},
      {"ftp://127.0.0.1:" + std::to_string(plain.Port()) + "/m", false},
      {"file:///etc/hosts", false},
      {"//127.0.0.1:" + std::to_string(plain.Port()) + "/m", false},
      {"", false},
      {plainUrl, true},  // a local read is for file:// URLs only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = c.local ? WebRequest::GetLocalFile(c.url) : WebRequest::Get(c.url);
    request->Send();
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);  // at once, before any frame
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with "refused".
    EXPECT_EQ(request->Error().rfind("refused", 0), 0u) << request->Error();
    EXPECT_TRUE(request->Data().empty());
  }
  WebForm form;
  form.AddField("e_t", "report");
  auto post = WebRequest::Post(plainUrl, form);
  post->Send();
  EXPECT_EQ(post->Result(), WebRequestResult::ConnectionError);
  // Gives a transfer that was queued despite the refusal a chance to go out before the server's
  // log is checked.
  engine.RunFrames(3);
  EXPECT_TRUE(plain.Requests().empty());
}

TEST_F(WebRequestTest, RedirectsAreFollowedOnlyToHttpsAndOnlySoFar) {
  LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.ServeFile("/m", "forged");
  LoopbackHttpServer server;
  server.ServeFile("/m", "genuine");
  // The handler owns its target string, because it is called long after the argument passed here
  // is gone.
  auto redirect = [](std::string to) {
    return [to = std::move(to)](const RecordedRequest&) {
      Reply reply;
      reply.status = 302;
      reply.headers.emplace_back("Location", to);
      return reply;
    };
  };
  server.Get("/to-https", redirect(server.Url("/m")));
  server.Get("/to-plain", redirect(plain.Url("/m")));
  server.Get("/to-file", redirect("file:///etc/hosts"));
  // Points to itself, so that only the redirect limit can end it.
  server.Get("/loop", redirect(server.Url("/loop")));

  auto followed = WebRequest::Get(server.Url("/to-https"));
  followed->Send();
  ASSERT_TRUE(Finish(engine, *followed));
  EXPECT_EQ(followed->Result(), WebRequestResult::Success);
  EXPECT_EQ(followed->Text(), "genuine");

  for (const char* path : {"/to-plain", "/to-file", "/loop"}) {
    SCOPED_TRACE(path);
    auto request = WebRequest::Get(server.Url(path));
    request->Send();
    ASSERT_TRUE(Finish(engine, *request));
    // The paths fail for different reasons, so the test fixes only that there is no success and
    // leaves open which failure is reported.
    EXPECT_NE(request->Result(), WebRequestResult::Success);
    EXPECT_NE(request->Text(), "forged");
  }
  EXPECT_TRUE(plain.Requests().empty());
  std::size_t loops = 0;
  for (const auto& request : server.Requests()) loops += request.path == "/loop";
  // The first request plus one for each redirect followed; the answer after that asks for one hop
  // too many and is not followed.
  EXPECT_EQ(loops, static_cast<std::size_t>(player::UrlPolicy::kMaxRedirects) + 1);
}

TEST_F(WebRequestTest, ABodyIsTakenInUpToItsLimitAndNoFurther) {
  LoopbackHttpServer server;
  const std::string body = Pattern(100000);
  server.ServeFile("/m", body);
  server.Get("/endless", [](const RecordedRequest&) { return Reply::Endless(Pattern(16384)); });
  // Announces 64 MiB but sends a single byte. A request that reserved room by the announced length
  // before checking it would show a capacity far beyond the 1 MiB limit.
  server.Get("/announced", [](const RecordedRequest&) { return Reply::CutShort("x", 64 << 20); });
  struct Case {
    const char* path;
    std::uint64_t limit;
    bool fits;
  };
  // With a body of 100000 bytes the first three limits are 100000, 150000 and 99999: an exact fit,
  // room to spare and one byte too few.
  const Case cases[] = {
      {"/m", body.size(), true},
      {"/m", body.size() * 3 / 2, true},  // the announced length is room enough
      {"/m", body.size() - 1, false},
      {"/endless", 1 << 20, false},
      {"/announced", 1 << 20, false},  // refused on the announced length, before the body
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
    auto request = WebRequest::Get(server.Url(c.path));
    // Set before Send, so the limit already holds when the headers with the announced length
    // arrive.
    request->SetMaxBodyBytes(c.limit);
    request->Send();
    // The buffer is looked at after every frame: it never holds nor reserves past the limit.
    std::size_t largestRoom = 0;
    ASSERT_TRUE(engine.RunUntil(
        [&] {
          largestRoom = std::max(largestRoom, request->Data().capacity());
          return request->IsDone();
        },
        kLimit));
    EXPECT_LE(largestRoom, c.limit);
    EXPECT_LE(request->DownloadedBytes(), c.limit);
    EXPECT_EQ(request->BodyOverLimit(), !c.fits);
    if (c.fits) {
      EXPECT_EQ(request->Result(), WebRequestResult::Success);
      EXPECT_EQ(request->Text(), body);
      // Even with a limit of 150000 the room is exactly 100000: the buffer is sized by the
      // announced length and does not grow towards the limit.
      EXPECT_EQ(largestRoom, body.size());
    } else {
      EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
      EXPECT_EQ(request->Error(), "The answer body is over " + std::to_string(c.limit) + " bytes");
      // What had come before the limit was hit is discarded, so a caller never finds a truncated
      // body here.
      EXPECT_TRUE(request->Data().empty());
    }
  }
}

// A body handed on piece by piece (a download written to a file as it comes) is held to the same
// limit: the sink is never given a byte past it.
TEST_F(WebRequestTest, ABodyHandedToASinkKeepsTheSameLimit) {
  LoopbackHttpServer server;
  const std::string body = Pattern(100000);
  server.ServeFile("/m", body);
  server.Get("/endless", [](const RecordedRequest&) { return Reply::Endless(Pattern(16384)); });
  for (const char* path : {"/m", "/endless"}) {
    SCOPED_TRACE(path);
    const bool fits = std::string(path) == "/m";
    // Declared before the request, so it is destroyed after it and the sink's reference stays
    // valid for as long as the request exists.
    std::string received;
    auto request = WebRequest::Get(server.Url(path));
    // Exactly the size of /m, which therefore just fits, while the endless body must run over it.
    request->SetMaxBodyBytes(body.size());
    request->SetBodySink([&received](std::span<const std::uint8_t> piece) {
      received.append(piece.begin(), piece.end());
      return true;
    });
    request->Send();
    ASSERT_TRUE(engine.RunUntil([&] { return request->IsDone(); }, kLimit));
    EXPECT_EQ(request->BodyOverLimit(), !fits);
    // Unlike the request's own buffer, pieces already handed over cannot be taken back. After a
    // failure the receiver may hold the beginning of a body, so it has to look at the result
    // before using it.
    EXPECT_LE(received.size(), body.size());
    // With a sink set the body goes to the sink alone; Data stays empty even after a success.
    EXPECT_TRUE(request->Data().empty());
    if (fits) {
      EXPECT_EQ(request->Result(), WebRequestResult::Success);
      EXPECT_EQ(received, body);
    } else {
      EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
      EXPECT_EQ(request->Error(), "The answer body is over " + std::to_string(body.size()) + " bytes");
    }
  }
}

// The heap of the whole process while a server streams a body without end and announces no
// length: the request takes in its limit and stops there; while its buffer grows, the old room
// and the new together stay under one and a half times the limit.
TEST_F(WebRequestTest, AnEndlessBodyKeepsTheHeapBoundedByItsLimit) {
  LoopbackHttpServer server;
  server.Get("/endless", [](const RecordedRequest&) { return Reply::Endless(Pattern(65536)); });
  // 8 MiB, so the bound below is 12 MiB for the buffers plus 1 MiB, 13 MiB in all. Growing by
  // doubling would hold 8 and 16 MiB or 4 and 8 MiB at once, depending on where the limit cuts in.
  constexpr std::uint64_t kBodyLimit = 8 << 20;
  auto request = WebRequest::Get(server.Url("/endless"));
  request->SetMaxBodyBytes(kBodyLimit);
  testsupport::HeapPeak heap;
  request->Send();
  ASSERT_TRUE(Finish(engine, *request));
  EXPECT_TRUE(request->BodyOverLimit());
  // Plus 1 MiB for the connections' own buffers; plain doubling would take about twice the limit.
  if (testsupport::HeapPeak::Available()) EXPECT_LT(heap.PeakBytes(), kBodyLimit * 3 / 2 + (1 << 20));
}

TEST_F(WebRequestTest, AbortStopsARequestInFlight) {
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "never");
  server.SetHang(true);
  auto request = WebRequest::Get(server.Url("/h"));
  request->Send();
  // Once the server has logged the request, it is certainly in flight; aborting earlier could hit
  // a transfer that had not begun.
  ASSERT_TRUE(engine.RunUntil([&] { return !server.Requests().empty(); }, kLimit));
  EXPECT_FALSE(request->IsDone());
  request->Abort();
  EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(request->Error(), "Request aborted");
  // No frame runs between Abort and these checks: the result is set and the transfer removed
  // before Abort returns.
  EXPECT_EQ(player::WebRequestPump::ForCurrentEngine()->ActiveTransfers(), 0u);
  // Lets any late event of the stopped transfer come through; it must not change the result
  // already given.
  engine.RunFrames(5);
  EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);

  // Aborted before it was sent: Send ends it at once, nothing reaches the server.
  auto early = WebRequest::Get(server.Url("/h"));
  early->Abort();
  early->Send();
  EXPECT_EQ(early->Result(), WebRequestResult::ConnectionError);
  // The one request counted is the first one, from before the abort.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(WebRequestTest, ARequestReleasedInFlightLeavesTheTransfersCleanly) {
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "never");
  server.ServeStatus("/ok", 200, "fine");
  server.SetHang(true);
  auto request = WebRequest::Get(server.Url("/h"));
  request->Send();
  ASSERT_TRUE(engine.RunUntil([&] { return !server.Requests().empty(); }, kLimit));
  auto pump = player::WebRequestPump::ForCurrentEngine();
  EXPECT_EQ(pump->ActiveTransfers(), 1u);
  // Drops the last reference. The pump's list does not keep the request alive, and the destructor
  // takes the transfer out at once, without waiting for a frame.
  request.reset();
  EXPECT_EQ(pump->ActiveTransfers(), 0u);
  engine.RunFrames(5);

  // The engine's transfers carry on for the next request.
  server.SetHang(false);
  auto next = WebRequest::Get(server.Url("/ok"));
  next->Send();
  ASSERT_TRUE(Finish(engine, *next));
  EXPECT_EQ(next->Text(), "fine");
}

TEST_F(WebRequestTest, ARequestMayOutliveItsEngine) {
  LoopbackHttpServer server;
  server.ServeStatus("/h", 200, "never");
  server.SetHang(true);
  std::shared_ptr<WebRequest> request;
  {
    // A second engine beside the fixture's. It drives this request, so at the end of the block the
    // request loses its engine while still unanswered.
    TestEngine shortLived;
    request = WebRequest::Get(server.Url("/h"));
    request->Send();
    ASSERT_TRUE(shortLived.RunUntil([&] { return !server.Requests().empty(); }, kLimit));
  }
  // The engine's end does not complete the request. Nothing will finish it any more, so whoever
  // holds it must dispose of it instead of waiting for IsDone.
  EXPECT_FALSE(request->IsDone());
  request->Dispose();
  EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
  // The destructor, too, has to cope with an engine that no longer exists.
  request.reset();
}

// A routine awaits the request the way the data readers do.
class Fetcher : public player::SceneComponent {
 public:
  std::string url;
  // Neither 0 nor 1, so a routine that never got past its wait can be told from one that read a
  // result code.
  int code = -1;
  std::string text;
  bool finished = false;

  // The request is a local of the coroutine and so lives in its frame across the co_await. The
  // routine goes on only when the request has ended, and sets finished last, so whoever sees it
  // true finds code and text filled in.
  player::Routine Fetch() {
    auto request = WebRequest::Get(url);
    request->SetTimeout(30);
    co_await request->Send();
    code = request->ResultCode();
    text = request->Text();
    finished = true;
  }
};

TEST_F(WebRequestTest, ARoutineAwaitsTheRequest) {
  LoopbackHttpServer server;
  server.ServeFile("/m", "remote manifest");
  auto object = engine.Engine().CreateObject("Loader");
  auto* fetcher = object->AddComponent<Fetcher>();
  // Set before Fetch is called, as the routine reads the URL when it makes its request.
  fetcher->url = server.Url("/m");
  fetcher->StartRoutine(fetcher->Fetch());
  // The engine's frames both move the transfer along and resume the routine, so the test waits for
  // the routine's flag and not for the request.
  ASSERT_TRUE(engine.RunUntil([&] { return fetcher->finished; }, kLimit));
  EXPECT_EQ(fetcher->code, 1);
  EXPECT_EQ(fetcher->text, "remote manifest");
}

}  // namespace
