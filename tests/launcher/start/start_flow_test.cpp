// The three data stages one after another on real files and a real loopback CDN: the first start
// after installation (package pair copied, patched to the latest version, images handed over),
// a second start with a current pair, and a start after a stop between the two saves; and the
// local folder the start makes first.
#include <gtest/gtest.h>

#include "launcher/config/ResPathDefine.h"
#include "launcher/start/LauncherFixture.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/MetadataImage.h"

namespace launchertest {
namespace {

struct StartFlowTest : LauncherTest {
  FakeCdn cdn{kHybridId};
  HandOverLog handOvers;

  void SetUp() override {
    LauncherTest::SetUp();
    launcher->SetRemoteDataRoots({cdn.BaseUrl()});
    handOvers.Install();
  }

  // Runs the three stages in order; every stage must end without a dialog.
  void RunAllStages() {
    for (auto stage :
         {&HybridStart::PrepareLocalData, &HybridStart::UpdateHybridData, &HybridStart::LoadData}) {
      StageRun run = RunStage((launcher->*stage)());
      ASSERT_TRUE(run.finished);
      ASSERT_TRUE(run.dialogs.empty()) << run.dialogs.front();
    }
  }
};

TEST_F(StartFlowTest, FirstStartCopiesThePackagePairPatchesItAndHandsTheImagesOverInOrder) {
  const Version v1 = MakeVersion({Filler(300, 1)}, {Filler(1000, 2), Filler(500, 3)});
  const Version v2 = MakeVersion({Filler(300, 1), Filler(64, 4)}, {Filler(1000, 2), Filler(777, 5)});
  InstallPackage(v1);
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  cdn.Put("m", v2.storedManifest);
  cdn.Put("patch/__list", PatchLine(v1, patch) + "\n");
  cdn.Put("patch/" + v1.HashOut(), patch);

  RunAllStages();

  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(cdn.RequestedFiles(), (std::vector<std::string>{"m", "patch/__list", "patch/" + v1.HashOut()}));
  ASSERT_EQ(handOvers.calls.size(), 4u);
  const std::vector<std::pair<char, Bytes>> expected = {
      {'m', v2.metaImages[0]}, {'m', v2.metaImages[1]}, {'c', v2.codeImages[0]}, {'c', v2.codeImages[1]}};
  EXPECT_TRUE(handOvers.calls == expected);
  EXPECT_EQ(ProgressValues(), (std::vector<float>{0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f,
                                                  0.65f, 0.8f, 0.9f, 0.95f}));
  EXPECT_FLOAT_EQ(progressBar->Value(), 0.95f);
  EXPECT_EQ(QueuedReports(), 0u);
}

TEST_F(StartFlowTest, SecondStartWithACurrentPairAsksOnlyForTheManifestAndWritesNothing) {
  const Version v1 = MakeVersion({}, {Filler(800, 7)});
  const Version v2 = MakeVersion({}, {Filler(900, 8)});
  InstallPackage(v1);
  InstallLocal(v2);
  const auto manifestTime = fs::last_write_time(LocalManifestPath());
  const auto dataTime = fs::last_write_time(LocalDataPath());
  cdn.Put("m", v2.storedManifest);
  cdn.Put("patch/__list", "");

  RunAllStages();

  EXPECT_EQ(cdn.RequestedFiles(), (std::vector<std::string>{"m"}));
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(fs::last_write_time(LocalManifestPath()), manifestTime);
  EXPECT_EQ(fs::last_write_time(LocalDataPath()), dataTime);
  EXPECT_EQ(std::distance(fs::directory_iterator(persistent), fs::directory_iterator()), 2);
  // The update ends right after the manifest check, with the bar where it set it.
  EXPECT_EQ(ProgressValues(), (std::vector<float>{0.1f, 0.15f, 0.2f, 0.9f, 0.95f}));
  ASSERT_EQ(handOvers.calls.size(), 1u);
  EXPECT_EQ(handOvers.calls[0].second, v2.codeImages[0]);
}

TEST_F(StartFlowTest, StopBetweenTheTwoSavesIsRepairedAtTheNextStart) {
  const Version v1 = MakeVersion({}, {Filler(600, 11)});
  const Version v2 = MakeVersion({}, {Filler(650, 12)});
  InstallPackage(v1);
  // The earlier run saved the latest manifest and stopped before saving the data.
  WriteFile(LocalManifestPath(), ToText(v2.storedManifest));
  WriteFile(LocalDataPath(), ToText(v1.storedData));
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  cdn.Put("m", v2.storedManifest);
  cdn.Put("patch/__list", PatchLine(v1, patch));
  cdn.Put("patch/" + v1.HashOut(), patch);

  RunAllStages();

  EXPECT_TRUE(LocalPairIs(v2));
  ASSERT_EQ(handOvers.calls.size(), 1u);
  EXPECT_EQ(handOvers.calls[0].second, v2.codeImages[0]);
  EXPECT_EQ(cdn.CountOf("patch/" + v1.HashOut()), 1u);
}

// The local resource folder cannot be made (a file is in its way): no abort, but the choice
// dialog with the failure as its extended text; "TryAgain" once the way is free makes it.
TEST_F(StartFlowTest, ALocalFolderThatCannotBeMadeShowsItsDialogAndTryAgainMakesIt) {
  ResPathDefine::Reset();
  const fs::path folder = persistent / "res_2022_3.62";
  WriteFile(folder, "in the way");

  StageRun run = RunStage(launcher->MakeLocalFolder(), 1, [&](std::size_t) { fs::remove(folder); });

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-017] make local folder failed"}));
  const auto reports = StoredReportDetails();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0]["x"].get<std::string>().find(folder.string()), std::string::npos) << reports[0].dump();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(ResPathDefine::LocalResPath, folder.string() + "/");
  ResPathDefine::Reset();
}

TEST_F(StartFlowTest, RealLoaderRegistersTheMetadataImages) {
  const std::string name = "Flow.Meta." + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  const Bytes meta = player::MetadataImage::Build(name, Filler(128, 21));
  const Version v1 = MakeVersion({meta}, {Filler(100, 22)});
  InstallPackage(v1);
  InstallLocal(v1);
  cdn.Put("m", v1.storedManifest);
  OrvelHybrid::CodeImageHandOver::Reset();
  OrvelHybrid::CodeImageHandOver::LoadCode() = [this](const Bytes& image) {
    handOvers.calls.emplace_back('c', image);
  };

  RunAllStages();

  EXPECT_TRUE(player::CodeImageLoader::IsMetadataRegistered(name));
  ASSERT_EQ(handOvers.calls.size(), 1u);
}

}  // namespace
}  // namespace launchertest
