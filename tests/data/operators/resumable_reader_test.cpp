// The resumable full download against a real HTTPS server on 127.0.0.1 that honours Range and
// If-Range, with the partial file on the real (and the fault-injecting) file system: a download
// cut at several points resumes and ends with the exact bytes; every answer that does not fit the
// kept bytes starts the file over; a partial file that cannot be the start of the data is dropped;
// and only bytes with the data's MD5 ever become Data().
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "data/operators/HybridResumableWebDataReader.h"
#include "data/operators/PartialDataFile.h"
#include "data/util/MD5Helper.h"
#include "player/EngineLog.h"
#include "player/FaultInjectingFileSystem.h"
#include "support/LoopbackHttpServer.h"
#include "support/SharedTestCa.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

using namespace OrvelHybrid;
using testsupport::RecordedRequest;
using testsupport::Reply;

namespace {

constexpr float kNoLimit = 1e6f;
constexpr const char* kEtag = "\"v1\"";

std::string Content(std::size_t size) {
  std::string text(size, '\0');
  unsigned state = 7;
  for (auto& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return text;
}

// How the server answers a request for a range of the file; Honest is what a CDN does.
enum class Answer { Honest, WholeFile, WrongStart, LongerBody, ShorterBody, NotSatisfiable, ChangedFile };

// The data file "/h" on a loopback server: a Range request "bytes=N-" gets the part from N with
// its Content-Range and ETag, unless If-Range names another ETag; `answer` spoils that, and
// `cutAfter` (for the next answer only) closes the connection after that many body bytes.
struct DataServer {
  std::string content;
  testsupport::LoopbackHttpServer server;
  std::mutex mutex;
  Answer answer = Answer::Honest;
  std::optional<std::size_t> cutAfter;

  explicit DataServer(std::string bytes) : content(std::move(bytes)) {
    server.Get("/h", [this](const RecordedRequest& request) { return Serve(request); });
  }
  std::string Url() const { return server.Url("/h"); }

  Reply Serve(const RecordedRequest& request) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string range = request.Header("Range");
    const std::string ifRange = request.Header("If-Range");
    std::size_t from = 0;
    if (range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == kEtag))
      from = std::stoul(range.substr(6, range.find('-') - 6));
    Reply reply;
    reply.headers.emplace_back("ETag", kEtag);
    if (from == 0 || answer == Answer::WholeFile) {
      reply.body = content;
    } else if (answer == Answer::NotSatisfiable) {
      reply.status = 416;
      reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(content.size()));
    } else {
      const std::size_t start = answer == Answer::WrongStart ? from - 1 : from;
      reply.status = 206;
      reply.body = content.substr(start);
      reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                      std::to_string(content.size() - 1) + "/" +
                                                      std::to_string(content.size()));
      // The body does not keep to the range its header gives.
      if (answer == Answer::LongerBody) reply.body += "trailing bytes";
      if (answer == Answer::ShorterBody) reply.body.resize(reply.body.size() / 2);
      if (answer == Answer::ChangedFile) reply.headers[0].second = "\"v2\"";
    }
    if (cutAfter && *cutAfter < reply.body.size()) {
      reply.announcedLength = reply.body.size();
      reply.body.resize(*cutAfter);
    }
    cutAfter.reset();
    return reply;
  }
  std::vector<std::string> Ranges() {
    std::vector<std::string> ranges;
    for (const auto& request : server.Requests()) ranges.push_back(request.Header("Range"));
    return ranges;
  }
};

struct ResumableReaderTest : ::testing::Test {
  testsupport::TrustSharedTestCa trust;
  testsupport::TestEngine test;
  testsupport::TempFolder temp;
  std::string data = Content(300000);
  DataServer server{data};
  std::string partialPath =
      PartialDataFile::PathFor((temp.Path() / "hyb_cld").string(), MD5Helper::Bytes2MD5(Bytes()));
  std::vector<std::string> logLines;
  int listener = player::EngineLog::AddListener([this](player::LogLevel, const std::string& line) {
    if (line.rfind("full download: ", 0) == 0) logLines.push_back(line);
  });

  ~ResumableReaderTest() override { player::EngineLog::RemoveListener(listener); }

  std::string Md5() const { return MD5Helper::Bytes2MD5(Bytes(data.begin(), data.end())); }
  std::shared_ptr<HybridResumableWebDataReader> Reader(int attempts) {
    return std::make_shared<HybridResumableWebDataReader>(server.Url(), Md5(), partialPath, data.size(),
                                                          attempts, kNoLimit, true);
  }
  void RunToEnd(HybridDataOperator& op) {
    player::Routine routine = op.Operation();
    ASSERT_TRUE(test.RunUntil([&] { return !routine.Step(); }, 600));
  }
  // The data bytes the partial file holds (without its header), or none without a file.
  std::optional<std::string> Kept() {
    PartialDataFile partial(partialPath);
    const PartialDataFile::Kept kept = partial.Look();
    if (!kept.exists || kept.problem) return std::nullopt;
    const auto bytes = partial.ReadKept(kept.bytes);
    return std::string(bytes.Value().begin(), bytes.Value().end());
  }
  void KeepPrefix(std::size_t bytes, const std::string& etag = kEtag) {
    std::ofstream(partialPath, std::ios::binary) << "HYBRID-PARTIAL 1 " << etag << "\n"
                                                 << data.substr(0, bytes);
  }
  static std::string Text(const ByteBlock& block) {
    return block ? std::string(block->begin(), block->end()) : "";
  }
};

TEST_F(ResumableReaderTest, ADownloadCutAtAnyPointResumesFromItsBytesAndEndsWithTheExactData) {
  for (const std::size_t cut : {std::size_t{1}, std::size_t{4096}, data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(cut);
    std::filesystem::remove(partialPath);
    const std::size_t before = server.server.Requests().size();
    server.cutAfter = cut;

    // One attempt ends with the cut (the player quits, say): the bytes stay in the partial file.
    auto first = Reader(1);
    RunToEnd(*first);
    EXPECT_FALSE(first->Success());
    ASSERT_EQ(Kept(), data.substr(0, cut));

    // The next start asks for the rest only.
    auto next = Reader(1);
    RunToEnd(*next);
    ASSERT_TRUE(next->Success()) << next->Error().value_or("");
    EXPECT_EQ(Text(next->Data()), data);
    EXPECT_EQ(next->LastRangeStart(), cut);
    const auto ranges = server.Ranges();
    ASSERT_EQ(ranges.size(), before + 2);
    EXPECT_EQ(ranges[before], "");
    EXPECT_EQ(ranges[before + 1], "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(server.server.Requests().back().Header("If-Range"), kEtag);
  }
  // Within one reader the next attempt resumes as well.
  std::filesystem::remove(partialPath);
  server.cutAfter = 1000;
  auto reader = Reader(3);
  RunToEnd(*reader);
  ASSERT_TRUE(reader->Success()) << reader->Error().value_or("");
  EXPECT_EQ(Text(reader->Data()), data);
  EXPECT_EQ(server.Ranges().back(), "bytes=1000-");
  reader->RemovePartial();
  EXPECT_FALSE(std::filesystem::exists(partialPath));
}

TEST_F(ResumableReaderTest, ADiskThatFillsUpKeepsWhatWasWrittenAndTheNextAttemptGoesOnFromThere) {
  player::FaultInjectingFileSystem faults(player::FileSystem::Current());
  faults.FillDiskAfter(100000);
  {
    player::ScopedFileSystem scope(faults);
    auto full = Reader(1);
    RunToEnd(*full);
    EXPECT_FALSE(full->Success());
  }
  const std::optional<std::string> kept = Kept();
  ASSERT_TRUE(kept);
  ASSERT_GT(kept->size(), 0u);
  EXPECT_LT(kept->size(), 100000u);
  EXPECT_EQ(*kept, data.substr(0, kept->size()));
  ASSERT_FALSE(logLines.empty());
  EXPECT_NE(logLines.back().find("cannot be written"), std::string::npos) << logLines.back();

  auto next = Reader(1);
  RunToEnd(*next);
  ASSERT_TRUE(next->Success()) << next->Error().value_or("");
  EXPECT_EQ(Text(next->Data()), data);
  EXPECT_EQ(server.Ranges().back(), "bytes=" + std::to_string(kept->size()) + "-");
}

struct BadAnswerCase {
  const char* name;
  Answer answer;
  std::size_t requests;  // the answer to the range taken at once (1), or the next attempt from 0 (2)
  // (a 200 with the whole file is over the resumed request's limit, the rest of the data)
  const char* logged;  // part of the log line it gives
  friend void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }
};

struct BadAnswers : ResumableReaderTest, ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(BadAnswers, StartTheFileOverAndEndWithTheExactData) {
  KeepPrefix(5000);
  server.answer = GetParam().answer;

  auto reader = Reader(2);
  RunToEnd(*reader);

  ASSERT_TRUE(reader->Success()) << reader->Error().value_or("");
  EXPECT_EQ(Text(reader->Data()), data);
  const auto ranges = server.Ranges();
  ASSERT_EQ(ranges.size(), GetParam().requests);
  EXPECT_EQ(ranges.front(), "bytes=5000-");
  if (GetParam().requests == 2) EXPECT_EQ(ranges.back(), "");
  EXPECT_EQ(Kept(), data);
  ASSERT_EQ(logLines.size(), 1u);
  EXPECT_NE(logLines[0].find(GetParam().logged), std::string::npos) << logLines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BadAnswers,
    ::testing::Values(
        BadAnswerCase{"RangeIgnored", Answer::WholeFile, 2, "with the whole file (200)"},
        BadAnswerCase{"WrongStart", Answer::WrongStart, 2, "the part starts at byte 4999, not 5000"},
        BadAnswerCase{"LongerBody", Answer::LongerBody, 2, "goes on past the data's 300000 bytes"},
        BadAnswerCase{"ShorterBody", Answer::ShorterBody, 2, "the answer ended at byte"},
        BadAnswerCase{"RangeNotSatisfiable", Answer::NotSatisfiable, 2,
                      "cannot serve the range from 5000 (416)"},
        BadAnswerCase{"ChangedETag", Answer::ChangedFile, 2, "the file changed on the server"}),
    [](const ::testing::TestParamInfo<BadAnswerCase>& info) { return std::string(info.param.name); });

struct KeptFileCase {
  const char* name;
  std::function<void(ResumableReaderTest&)> make;
  const char* logged;
  friend void PrintTo(const KeptFileCase& c, std::ostream* os) { *os << c.name; }
};

struct KeptFiles : ResumableReaderTest, ::testing::WithParamInterface<KeptFileCase> {};

TEST_P(KeptFiles, ThatCannotBeTheStartOfTheDataAreDroppedAndTheDataDownloadedWhole) {
  GetParam().make(*this);

  auto reader = Reader(2);
  RunToEnd(*reader);

  ASSERT_TRUE(reader->Success()) << reader->Error().value_or("");
  EXPECT_EQ(Text(reader->Data()), data);
  EXPECT_EQ(server.Ranges().back(), "");
  ASSERT_FALSE(logLines.empty());
  EXPECT_NE(logLines[0].find(GetParam().logged), std::string::npos) << logLines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptFiles,
    ::testing::Values(KeptFileCase{"LongerThanTheData",
                                   [](ResumableReaderTest& t) {
                                     std::ofstream(t.partialPath, std::ios::binary) << "HYBRID-PARTIAL 1 -\n"
                                                                                    << t.data << "x";
                                   },
                                   "more than the data's 300000"},
                      KeptFileCase{"WithoutItsHeader",
                                   [](ResumableReaderTest& t) {
                                     std::ofstream(t.partialPath, std::ios::binary) << t.data.substr(0, 100);
                                   },
                                   "does not begin with its header"},
                      KeptFileCase{
                          "AFolder",
                          [](ResumableReaderTest& t) { std::filesystem::create_directory(t.partialPath); },
                          "is not a file"},
                      KeptFileCase{"WholeButDamaged",
                                   [](ResumableReaderTest& t) {
                                     std::string damaged = t.data;
                                     damaged[1234] ^= 0x10;
                                     std::ofstream(t.partialPath, std::ios::binary) << "HYBRID-PARTIAL 1 -\n"
                                                                                    << damaged;
                                   },
                                   "not the data's"}),
    [](const ::testing::TestParamInfo<KeptFileCase>& info) { return std::string(info.param.name); });

// Asked for from its start, an answer longer than the data would be the same on every attempt:
// the transfer stops at the data's length and the reader fails at once, keeping nothing.
TEST_F(ResumableReaderTest, AWholeAnswerLongerThanTheDataFailsTheReaderAtOnce) {
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    server.content = data + "trailing bytes";
  }
  auto reader = Reader(3);
  RunToEnd(*reader);
  EXPECT_FALSE(reader->Success());
  EXPECT_EQ(reader->Error().value_or(""), "The answer body is over 300000 bytes");
  EXPECT_EQ(server.Ranges(), std::vector<std::string>{""});
  EXPECT_FALSE(std::filesystem::exists(partialPath));
}

TEST_F(ResumableReaderTest, AWholeKeptFileWithTheDataMd5IsTakenWithoutARequest) {
  KeepPrefix(data.size());
  auto reader = Reader(1);
  RunToEnd(*reader);
  ASSERT_TRUE(reader->Success()) << reader->Error().value_or("");
  EXPECT_EQ(Text(reader->Data()), data);
  EXPECT_TRUE(server.Ranges().empty());
}

TEST(PartialDataFile, PruneKeepsOnlyThePartialDownloadOfTheExpectedData) {
  testsupport::TempFolder temp;
  const std::string dataPath = (temp.Path() / "hyb_cld").string();
  const std::string a(32, 'A'), b(32, 'B');
  for (const std::string& name :
       {PartialDataFile::PathFor(dataPath, a), PartialDataFile::PathFor(dataPath, b),
        dataPath + ".notahash.part", (temp.Path() / "other_cld").string() + "." + a + ".part"})
    std::ofstream(name) << "x";

  EXPECT_EQ(PartialDataFile::Prune(dataPath, b), 1);
  EXPECT_FALSE(std::filesystem::exists(PartialDataFile::PathFor(dataPath, a)));
  EXPECT_TRUE(std::filesystem::exists(PartialDataFile::PathFor(dataPath, b)));
  EXPECT_TRUE(std::filesystem::exists(dataPath + ".notahash.part"));
  EXPECT_TRUE(std::filesystem::exists((temp.Path() / "other_cld").string() + "." + a + ".part"));
  EXPECT_EQ(PartialDataFile::Prune(dataPath, std::nullopt), 1);
  EXPECT_FALSE(std::filesystem::exists(PartialDataFile::PathFor(dataPath, b)));
}

}  // namespace
