// The local pair: which pairs are kept, which are replaced by the package's, the damaged local
// manifest and its recovery, a package manifest that cannot be copied, a broken package, and the
// two file helpers.
#include <gtest/gtest.h>

#include <cerrno>

#include "launcher/start/LauncherFixture.h"
#include "player/FaultInjectingFileSystem.h"
#include "player/FileSystem.h"

namespace launchertest {
namespace {

// Runs PrepareLocalData against different states of the local manifest and data files and checks
// which version the pair ends up as. Two versions serve as the possible outcomes: the one in the
// package, and an updated one that the package does not know. A test arranges or damages files
// first, runs the stage, then compares the files on disk and, in several tests, the manifest the
// launcher holds in memory. The last tests call LoadSafeFile and GetMD5Safe directly.
struct LocalDataTest : LauncherTest {
  Version packaged;
  Version updated;

  void SetUp() override {
    LauncherTest::SetUp();
    // Both versions share their first part and differ only in the second, 700 bytes against 720,
    // which is enough to give them different data and hashes.
    packaged = MakeVersion({Filler(100, 61)}, {Filler(700, 62)});
    updated = MakeVersion({Filler(100, 61)}, {Filler(720, 63)});
    InstallPackage(packaged);
  }
  // Gives an empty text when no manifest is loaded or when it has no HashOut, so a match with a
  // version's hash also shows that a manifest was loaded.
  std::string LocalHashOut() const {
    return launcher->LocalManifest() ? launcher->LocalManifest()->HashOut().value_or("") : "";
  }
};

TEST_F(LocalDataTest, PairsThatEndAsThePackagePairOrStay) {
  struct Case {
    const char* name;
    std::function<void(LocalDataTest&)> arrange;
    bool endsAsUpdated;  // else as the package pair
  } cases[] = {
      {"no local files", [](LocalDataTest&) {}, false},
      {"matching pair the package does not know", [](LocalDataTest& t) { t.InstallLocal(t.updated); }, true},
      {"local data deleted",
       [](LocalDataTest& t) {
         // A manifest without its data is no pair: the updated version is given up and the
         // package's comes back.
         t.InstallLocal(t.updated);
         fs::remove(t.LocalDataPath());
       },
       false},
      {"local manifest deleted, data of the package",
       [](LocalDataTest& t) { WriteFile(t.LocalDataPath(), ToText(t.packaged.storedData)); }, false},
      {"pair that does not match",
       [](LocalDataTest& t) {
         // The added "x" makes the data match neither manifest. Without it the data would be the
         // package's own, as in the case before.
         WriteFile(t.LocalManifestPath(), ToText(t.updated.storedManifest));
         WriteFile(t.LocalDataPath(), ToText(t.packaged.storedData) + "x");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without local files. Removing a file that does not exist is no error for
    // std::filesystem, so the first pass needs no special treatment.
    fs::remove(LocalManifestPath());
    fs::remove(LocalDataPath());
    c.arrange(*this);
    logs.clear();

    StageRun run = RunStage(launcher->PrepareLocalData());

    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.dialogs.empty());
    const Version& expected = c.endsAsUpdated ? updated : packaged;
    EXPECT_TRUE(LocalPairIs(expected));
    // The same launcher serves all cases, so this also catches a manifest that stayed in memory
    // from the case before.
    EXPECT_EQ(LocalHashOut(), expected.HashOut());
    EXPECT_EQ(ProgressValues(), (std::vector<float>{0.1f, 0.15f}));
  }
}

TEST_F(LocalDataTest, TruncatedLocalManifestShowsItsDialogAndTryAgainRestoresThePackagePair) {
  InstallLocal(updated);
  const std::string stored = ToText(updated.storedManifest);
  // Only the manifest is damaged; the updated data beside it stays whole. The pair is still
  // replaced as one, so the updated version is lost and the package's takes its place.
  WriteFile(LocalManifestPath(), stored.substr(0, stored.size() - 16));
  const std::size_t reportsBefore = QueuedReports();

  StageRun run = RunStage(launcher->PrepareLocalData(), 1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-015] check part1 failed"}));
  EXPECT_EQ(QueuedReports(), reportsBefore + 1);
  EXPECT_TRUE(LocalPairIs(packaged));
  EXPECT_EQ(LocalHashOut(), packaged.HashOut());
}

TEST_F(LocalDataTest, LocalManifestThatIsNoManifestIsRecoveredTheSameWay) {
  // Decrypts fine but is not a manifest: the parser rejects it.
  WriteFile(LocalManifestPath(), ToText(Encrypt(ToBytes("not a manifest at all"))));
  // The data belongs to the updated version, so the check for the package pair below shows that
  // the data was replaced too, not just the manifest.
  WriteFile(LocalDataPath(), ToText(updated.storedData));

  StageRun run = RunStage(launcher->PrepareLocalData(), 1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-015] check part1 failed"}));
  EXPECT_TRUE(LocalPairIs(packaged));
}

// The package manifest cannot be copied: its dialog (with its report), and "TryAgain" copies it.
TEST_F(LocalDataTest, PackageManifestThatCannotBeCopiedShowsItsDialogUntilItCan) {
  const struct {
    const char* name;
    // Runs before the stage and sets up the failure, either in the package folder or in the
    // injected file system.
    std::function<void(LocalDataTest&, player::FaultInjectingFileSystem&)> arm;
    // Runs while the dialog is shown, before "TryAgain" takes effect.
    std::function<void(LocalDataTest&)> mend;
  } cases[] = {
      {"missing in the package", [](LocalDataTest& t, auto&) { fs::remove(t.package / "__orvm"); },
       [](LocalDataTest& t) { t.InstallPackage(t.packaged); }},
      {"renames onto it refused (three movers)",
       [](LocalDataTest&, player::FaultInjectingFileSystem& f) {
         // Refuses the first, second and third rename that involve this name, one for each mover.
         // The fourth goes through, so this case needs nothing mended.
         for (int n = 1; n <= 3; ++n)
           f.FailNth(player::FileOp::Rename, n, EACCES, std::string(kHybridId) + "_cli");
       },
       [](LocalDataTest&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(LocalManifestPath());
    fs::remove(LocalDataPath());
    // Puts the package back to its full state for each case, since the first one deletes its
    // manifest.
    InstallPackage(packaged);
    const std::size_t reportsBefore = StoredReportDetails().size();
    // Wraps the current file system. It is declared before the scope that refers to it, so it is
    // destroyed after that scope.
    player::FaultInjectingFileSystem faults(player::FileSystem::Current());
    c.arm(*this, faults);
    player::ScopedFileSystem scope(faults);

    StageRun run = RunStage(launcher->PrepareLocalData(), 1, [&](std::size_t) { c.mend(*this); });

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-002] read part0 m failed"}));
    const auto reports = StoredReportDetails();
    // Stops the test here on a wrong count, so that back() is not reached with an empty list.
    ASSERT_EQ(reports.size(), reportsBefore + 1);
    EXPECT_EQ(reports.back()["e"], "[HT-002] read part0 m failed");
    EXPECT_TRUE(LocalPairIs(packaged));
  }
}

TEST_F(LocalDataTest, PackageDataThatMissesThePackageManifestFailsOnEveryCycle) {
  // The package now holds the updated data beside the packaged manifest. Trying again reads the
  // same two files, so it cannot succeed.
  WriteFile(package / "__orvh", ToText(updated.storedData));

  StageRun run = RunStage(launcher->PrepareLocalData(), 1);

  EXPECT_FALSE(run.finished);
  // One answered dialog leads to a second one, and the run ends there. The data that failed its
  // check is not left behind as the local file.
  EXPECT_EQ(run.dialogs, (std::vector<std::string>(2, "[HT-003] read part0 h failed")));
  EXPECT_FALSE(fs::exists(LocalDataPath()));
}

TEST_F(LocalDataTest, LoadSafeFileOfAMissingPathEndsWithoutCallingOnSuccess) {
  int calls = 0;
  // A missing file is no error: the stage finishes without a dialog. A caller that needs the bytes
  // has to note for itself whether its function was called.
  StageRun run = RunStage(launcher->LoadSafeFile((persistent / "absent").string(), "", "", [&](const auto&) {
    ++calls;
    return true;
  }));
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  EXPECT_EQ(calls, 0);
}

TEST_F(LocalDataTest, LoadSafeFileChecksTheStoredFormBeforeAndThePlainFormAfterDecryption) {
  InstallLocal(updated);
  OrvelHybrid::ByteBlock plain;
  // HashIn belongs to the stored bytes and HashOut to the decrypted ones. The function receives
  // the plain bytes, as the comparison with updated.plain shows.
  StageRun good =
      RunStage(launcher->LoadSafeFile(LocalDataPath().string(), updated.manifest->HashIn().value_or(""),
                                      updated.HashOut(), [&](const OrvelHybrid::ByteBlock& bytes) {
                                        plain = bytes;
                                        return true;
                                      }));
  ASSERT_TRUE(good.finished);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, updated.plain);

  // The function would accept anything, so the dialog comes from the hash check. A wrong hash of
  // the plain form ends at "[HT-014]", a wrong hash of the stored form, further down, at
  // "[HT-015]".
  StageRun wrongOut = RunStage(launcher->LoadSafeFile(LocalDataPath().string(), "", packaged.HashOut(),
                                                      [](const auto&) { return true; }),
                               0);
  EXPECT_EQ(wrongOut.dialogs, (std::vector<std::string>{"[HT-014] read part1 failed"}));
  StageRun wrongIn =
      RunStage(launcher->LoadSafeFile(LocalDataPath().string(), packaged.manifest->HashIn().value_or(""), "",
                                      [](const auto&) { return true; }),
               0);
  EXPECT_EQ(wrongIn.dialogs, (std::vector<std::string>{"[HT-015] check part1 failed"}));
}

TEST_F(LocalDataTest, GetMD5SafeHashesFilesAndFallsBackOtherwise) {
  const fs::path file = persistent / "some.bin";
  WriteFile(file, ToText(Filler(3000, 71)));
  EXPECT_EQ(HybridStart::GetMD5Safe(file.string(), "none"), MD5Helper::Bytes2MD5(Filler(3000, 71)));
  EXPECT_EQ(HybridStart::GetMD5Safe((persistent / "missing").string(), "none"), "none");
  // A folder cannot be hashed as a file, so the fallback comes back. It differs from the one above
  // to show that the argument itself is returned.
  EXPECT_EQ(HybridStart::GetMD5Safe(persistent.string(), "folder"), "folder");
  // An empty file is still a file: the result is the hash of zero bytes, not the fallback.
  WriteFile(persistent / "empty", "");
  EXPECT_EQ(HybridStart::GetMD5Safe((persistent / "empty").string(), "none"), MD5Helper::Bytes2MD5(Bytes{}));
}

}  // namespace
}  // namespace launchertest
