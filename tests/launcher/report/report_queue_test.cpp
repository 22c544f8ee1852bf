// The error reports' queue file: what a run stores is what the next one reads, in order; the
// bounds drop the oldest with a log line; and through the poster, a report queued while no server
// answered survives a restart, is sent unchanged once a probe passes, and leaves the file only when
// a server accepted it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/report/ReportQueueFile.h"
#include "launcher/signon/SignonFixture.h"
#include "player/EngineLog.h"

namespace signontest {
namespace {

using OrvelHybrid::HybridErrorPoster;
using OrvelHybrid::ReportQueueFile;

player::WebForm Form(const std::string& error, std::size_t padding = 0) {
  player::WebForm form;
  form.AddField("ch", "orvel_google");
  form.AddField("e_t", R"({"e":")" + error + R"(","x":"a & b\n=c"})");
  form.AddField("l_u", std::string(padding, 'p'));
  return form;
}

std::vector<std::string> ErrorsIn(const ReportQueueFile& queue) {
  std::vector<std::string> errors;
  for (const auto& entry : queue.Entries())
    errors.push_back(nlohmann::json::parse(entry.form.Fields()[1].second).at("e").get<std::string>());
  return errors;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ReportQueueTest : SignonTest {
  fs::path Path() const { return persistent / "queue.jsonl"; }
  std::size_t WarningsWith(const player::LogCapture& log, const std::string& text) const {
    std::size_t n = 0;
    for (const auto& [level, line] : log.Lines()) n += line.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(ReportQueueTest, WhatOneRunStoresTheNextReadsInOrderUntilRemoved) {
  std::vector<std::uint64_t> ids;
  {
    ReportQueueFile queue(Path().string());
    EXPECT_TRUE(queue.Entries().empty());
    for (const char* error : {"A", "B", "C"}) ids.push_back(queue.Add(Form(error)));
  }
  ReportQueueFile reread(Path().string());
  EXPECT_EQ(ErrorsIn(reread), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(reread.Entries()[0].form.Fields(), Form("A").Fields());
  EXPECT_EQ(fs::status(Path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  reread.Remove(reread.Entries()[1].id);
  reread.Remove(987654);  // unknown: nothing changes
  EXPECT_EQ(ErrorsIn(ReportQueueFile(Path().string())), (std::vector<std::string>{"A", "C"}));
  reread.Remove(reread.Entries()[0].id);
  reread.Remove(reread.Entries()[0].id);
  EXPECT_FALSE(fs::exists(Path())) << "an empty queue leaves no file";
}

TEST_F(ReportQueueTest, BoundsDropTheOldestWithALogLineEach) {
  player::EngineLog::SetEcho(false);
  player::LogCapture log;
  ReportQueueFile queue(Path().string());
  for (std::size_t i = 0; i < ReportQueueFile::kMaxReports + 5; ++i) queue.Add(Form(std::to_string(i)));
  EXPECT_EQ(queue.Entries().size(), ReportQueueFile::kMaxReports);
  EXPECT_EQ(ErrorsIn(queue).front(), "5");
  EXPECT_EQ(WarningsWith(log, "the oldest report was dropped"), 5u);

  // By size: reports of a third of the bound each keep only the two newest.
  ReportQueueFile big((persistent / "big.jsonl").string());
  for (const char* error : {"x", "y", "z"}) big.Add(Form(error, ReportQueueFile::kMaxBytes / 3));
  EXPECT_EQ(ErrorsIn(big), (std::vector<std::string>{"y", "z"}));
  EXPECT_LE(fs::file_size(persistent / "big.jsonl"), ReportQueueFile::kMaxBytes);
  // One report larger than the bound is not stored at all; the others stay.
  big.Add(Form("huge", ReportQueueFile::kMaxBytes));
  EXPECT_EQ(ErrorsIn(ReportQueueFile((persistent / "big.jsonl").string())),
            (std::vector<std::string>{"y", "z"}));
  EXPECT_EQ(WarningsWith(log, "too large to keep"), 1u);
  player::EngineLog::SetEcho(true);
}

TEST_F(ReportQueueTest, UnreadableLinesAreSkipped) {
  {
    ReportQueueFile queue(Path().string());
    queue.Add(Form("A"));
  }
  std::ofstream(Path(), std::ios::app) << "not json\n[[\"only one\"]]\n\n";
  { ReportQueueFile(Path().string()).Add(Form("B")); }
  player::EngineLog::SetEcho(false);
  player::LogCapture log;
  EXPECT_EQ(ErrorsIn(ReportQueueFile(Path().string())), (std::vector<std::string>{"A", "B"}));
  player::EngineLog::SetEcho(true);
}

// Run 1 queues a report while no server answers and ends; run 2 reads it from the data folder,
// sends it once a probe passes (the first server refuses it once), and forgets it only when
// accepted. Every form arrives as it was made.
TEST_F(ReportQueueTest, AReportOfAnEarlierRunIsSentAtTheNextStartAndRemovedOnlyWhenAccepted) {
  const fs::path file = ReportQueuePath();
  HybridErrorPoster::PostError(1, "77", "[HT-001] query sso failed", "ssoGetCBundleUrl?ch=orvel_google");
  ASSERT_TRUE(fs::exists(file));
  const player::WebForm sent = ReportQueueFile(file.string()).Entries().at(0).form;

  // The run ends: its poster and everything it held in memory are gone.
  test.Engine().Destroy(test.Engine().Find("HybridErrorPoster"));
  test.RunFrame();
  HybridErrorPoster::KeepQueueIn("");
  ASSERT_FALSE(HybridErrorPoster::HasInstance());

  // The next run.
  auto farm = MakeFarm(1);
  farm->FailReports(0, 3);  // the first poster run (three attempts) is refused
  HybridErrorPoster::KeepQueueIn(file.string());
  HybridErrorPoster::KeepQueueIn(file.string());  // the launcher scene again: read once only
  EXPECT_EQ(QueuedReports(), 1u);
  HybridErrorPoster::StartService();
  SSOTesterHttpWebRequest::Init(GameConfigDefine::server_SSO_URLs());
  SSOTesterHttpWebRequest::TestUrls();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 3u; }, 60.0));
  EXPECT_EQ(ReportQueueFile(file.string()).Entries().size(), 1u) << "refused: still stored";
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 4u; }, 60.0));
  Run([] { return false; }, 2.0);  // the accepted post ends
  EXPECT_EQ(QueuedReports(), 0u);
  EXPECT_FALSE(fs::exists(file)) << ReadAll(file);
  const auto reports = farm->Reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(DecodeForm(reports.back().body), sent.Fields());
}

}  // namespace
}  // namespace signontest
