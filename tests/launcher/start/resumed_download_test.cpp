// The full download with "resumeFullDownload", on a real loopback CDN that honours Range: a
// download cut in one start is finished by the next, asking only for the rest; the partial file is
// bounded to the data now expected and removed once the data is saved; without the setting the
// download stays whole and nothing is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/operators/PartialDataFile.h"
#include "launcher/start/LauncherFixture.h"
#include "launcher/start/StaleTemporaries.h"

namespace launchertest {
namespace {

using OrvelHybrid::PartialDataFile;

struct ResumedDownloadTest : LauncherTest {
  bool resume = true;
  FakeCdn cdn{kHybridId};
  Version v1;
  Version v2;

  void Prepare() override {
    LauncherTest::Prepare();
    nlohmann::json config = player::BuildConfiguration::Json();
    config["resumeFullDownload"] = resume;
    player::BuildConfiguration::LoadFromText(config.dump());
  }
  void SetUp() override {
    LauncherTest::SetUp();
    v1 = MakeVersion({Filler(200, 71)}, {Filler(900, 72)});
    v2 = MakeVersion({Filler(200, 71)}, {Filler(250000, 73)});
    InstallPackage(v1);
    InstallLocal(v1);
    cdn.Put("m", v2.storedManifest);
    cdn.Put("h", v2.storedData);
    cdn.Put("patch/__list", "");
    launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  }
  std::string PartialPath(const Version& v) const {
    return PartialDataFile::PathFor(LocalDataPath().string(), v.HashOut());
  }
  // The Range headers of the requests for the data, in order.
  std::vector<std::string> DataRanges() {
    std::vector<std::string> ranges;
    for (const auto& request : cdn.Server().Requests())
      if (request.path == cdn.PathOf("h")) ranges.push_back(request.Header("Range"));
    return ranges;
  }
};

TEST_F(ResumedDownloadTest, ADownloadCutInOneStartIsFinishedByTheNextWithTheRestOnly) {
  const std::size_t cut = v2.storedData.size() / 3;
  // The connection is cut and the CDN goes away: the start ends at its dialog, nothing saved.
  cdn.CutAfter("h", cut, true);
  StageRun first = PrepareThenUpdate(0);
  ASSERT_FALSE(first.finished);
  EXPECT_EQ(first.dialogs, (std::vector<std::string>{"[HT-011] read part2 h failed"}));
  EXPECT_TRUE(LocalPairIs(v1));
  EXPECT_EQ(fs::file_size(PartialPath(v2)), std::string("HYBRID-PARTIAL 1 \"").size() + 32 + 2 + cut);

  // The next start asks for the rest only.
  cdn.Put("h", v2.storedData);
  const std::size_t before = DataRanges().size();
  StageRun next = PrepareThenUpdate();
  ASSERT_TRUE(next.finished);
  EXPECT_TRUE(next.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  const auto ranges = DataRanges();
  ASSERT_EQ(ranges.size(), before + 1);
  EXPECT_EQ(ranges.front(), "");
  EXPECT_EQ(ranges.back(), "bytes=" + std::to_string(cut) + "-");
  EXPECT_FALSE(fs::exists(PartialPath(v2))) << "the partial file goes once the data is saved";
}

TEST_F(ResumedDownloadTest, OnlyThePartialDownloadOfTheExpectedDataIsKept) {
  // Left by earlier starts: one for a release that is no longer the latest, one for this one.
  const Version older = MakeVersion({Filler(100, 74)}, {Filler(300, 75)});
  WriteFile(PartialPath(older), "HYBRID-PARTIAL 1 -\n" + ToText(older.storedData).substr(0, 100));
  WriteFile(PartialPath(v2), "HYBRID-PARTIAL 1 -\n" + ToText(v2.storedData).substr(0, 1000));
  ASSERT_TRUE(RunStage(launcher->PrepareLocalData()).finished);
  const std::uint64_t id = launcher->StartRoutine(launcher->UpdateHybridData());
  ASSERT_TRUE(test.RunUntil([&] { return !DataRanges().empty(); }, 60));
  EXPECT_FALSE(fs::exists(PartialPath(older)));
  EXPECT_EQ(DataRanges().front(), "bytes=1000-");
  ASSERT_TRUE(test.RunUntil([&] { return !launcher->IsRoutineRunning(id); }, 60));
  EXPECT_TRUE(LocalPairIs(v2));

  // Current data: no download is expected, so no partial file is kept.
  WriteFile(PartialPath(older), "HYBRID-PARTIAL 1 -\nabc");
  StageRun current = PrepareThenUpdate();
  ASSERT_TRUE(current.finished);
  EXPECT_FALSE(fs::exists(PartialPath(older)));
}

TEST_F(ResumedDownloadTest, TheStaleTemporarySweepLeavesThePartialDownload) {
  WriteFile(PartialPath(v2), "HYBRID-PARTIAL 1 -\n" + ToText(v2.storedData).substr(0, 1000));
  const std::string temporary = (persistent / ".hyb42_cld.tmp-999999-1").string();
  WriteFile(temporary, "left by a writer that was stopped");
  OrvelHybrid::RemoveStaleTemporaries(persistent.string());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(fs::exists(PartialPath(v2)));
}

struct WholeDownloadTest : ResumedDownloadTest {
  WholeDownloadTest() { resume = false; }
};

TEST_F(WholeDownloadTest, WithoutTheSettingACutDownloadStartsOverAndKeepsNothing) {
  cdn.CutAfter("h", v2.storedData.size() / 2);
  StageRun run = PrepareThenUpdate();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(DataRanges(), (std::vector<std::string>{"", ""}));
  EXPECT_FALSE(fs::exists(PartialPath(v2)));
}

}  // namespace
}  // namespace launchertest
