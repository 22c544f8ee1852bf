// The resumable full download end to end: a player killed while it downloads a large release
// from a slow CDN root leaves what arrived; the next start asks nginx for the rest only and ends
// on the release, its data checked whole.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "E2eFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargeRelease = 3u << 20;  // about 6 s at the slow root's rate

// The "bytes downloaded" of a run's summary.
std::uint64_t BytesDownloaded(const PlayerRun& run) {
  std::smatch match;
  static const std::regex line(R"(bytes downloaded:\s+(\d+))");
  return std::regex_search(run.output, match, line) ? std::stoull(match[1]) : 0;
}

TEST_F(E2eTest, APlayerKilledDuringTheFullDownloadFetchesOnlyTheRestAtItsNextStart) {
  world->SetConfigValue("resumeFullDownload", true);
  const fs::path history = world->Folder() / "history";
  world->PackRelease(1, world->Folder() / "publish1", history, world->AppFolder() / "package");
  const std::string latest = world->PackRelease(2, world->Folder() / "publish2", history, std::nullopt, "",
                                                std::nullopt, kLargeRelease);
  world->Deploy(world->Folder() / "publish2");
  WriteFileText(world->CdnFile("patch/__list"), "");  // no patch: the full download
  world->StartNginx();
  world->StartDevServer({world->SlowRoot()});
  const fs::path partial = world->LocalData().string() + "." + latest + ".part";

  // Killed a second and a half into the download, as the system ends an app.
  const PlayerRun killed = world->RunPlayer(3, {}, [&](const std::string& line) {
    if (line != "progress 65% full download") return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    world->KillRunningPlayer();
  });
  EXPECT_EQ(killed.status, 128 + 9) << killed.output;
  ASSERT_TRUE(fs::exists(partial)) << killed.output;
  const std::uintmax_t kept = fs::file_size(partial);
  const std::uintmax_t total = fs::file_size(world->CdnFile("h"));
  EXPECT_GT(kept, 100000u);
  EXPECT_LT(kept, total);
  EXPECT_NE(Md5Hex(ReadFileText(world->LocalData())), latest);

  const PlayerRun resumed = world->RunPlayer(3);
  EXPECT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_EQ(resumed.updatePath, "full download");
  EXPECT_EQ(resumed.versionAfter, latest);
  EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), latest);
  const auto data = resumed.RequestsEndingWith("/h");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].status, 206);
  // Only the rest came over the network (with the small files of the start).
  EXPECT_LT(BytesDownloaded(resumed), total - kept + 64 * 1024);
  EXPECT_FALSE(fs::exists(partial));
}

}  // namespace
