// The update from the CDN on a real loopback server: which patch-list lines lead to a patch, no
// root serving the manifest, root rotation past a refused root, the patch-path failures that
// leave for the full download, a damaged latest manifest that the CDN replaces, every download
// stopped at its body limit, and saves failed through the fault-injecting file system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "data/operators/HybridDataOperator.h"
#include "launcher/config/DownloadLimits.h"
#include "launcher/start/LauncherFixture.h"
#include "player/FaultInjectingFileSystem.h"
#include "player/FileSystem.h"
#include "support/RefusedPort.h"

namespace launchertest {
namespace {

// Starts each test with v1 both in the package and as the local pair, and v2 as the latest version
// on the CDN. The patch list, the patch and the remote roots are left to the test, so each one
// decides whether the update can go by the patch or must take the full data.
struct UpdateDataTest : LauncherTest {
  FakeCdn cdn{kHybridId};
  Version v1;
  Version v2;

  void SetUp() override {
    LauncherTest::SetUp();
    // The versions share their metadata image and differ in the code image, 900 bytes against 950,
    // so a patch from v1 to v2 has something to change.
    v1 = MakeVersion({Filler(200, 31)}, {Filler(900, 32)});
    v2 = MakeVersion({Filler(200, 31)}, {Filler(950, 33)});
    InstallPackage(v1);
    InstallLocal(v1);
    // Only the manifest and the full data are served here. A test that puts no "patch/__list"
    // meets the dialog of the missing list, while an empty list leads to the full download without
    // a dialog.
    cdn.Put("m", v2.storedManifest);
    cdn.Put("h", v2.storedData);
  }

  // Up to maxDialogs dialogs are answered with "TryAgain", and one more leaves the run unfinished.
  // With 0 the first dialog ends it; with 1 a failure that comes back gives two recorded dialogs
  // and finished == false.
  StageRun Update(std::size_t maxDialogs = 0, const std::function<void(std::size_t)>& answer = {}) {
    return PrepareThenUpdate(maxDialogs, answer);
  }
  // The patch is named after the version it starts from, so the path uses v1's hash and not v2's.
  std::string PatchPath() const { return "patch/" + v1.HashOut(); }
};

struct ListCase {
  const char* name;
  // The patch list from the good patch's line (and the versions) of the test.
  std::function<std::string(const std::string& goodLine, const Version& from, const Bytes& patch)> list;
  bool patched;  // the patch was downloaded and applied; else the full data was
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
  // instead of the bytes of the struct.
  friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

// The parameter comes in through WithParamInterface because the fixture already has a test base;
// TestWithParam would bring in a second one.
struct PatchListCases : UpdateDataTest, ::testing::WithParamInterface<ListCase> {};

// Both ways lead to v2, so the final pair alone can't tell them apart. The patch and the full data
// are both on the CDN, and the request counts show which was taken: exactly one of the two is
// asked for, once.
TEST_P(PatchListCases, TakeThePatchOrTheFullDownload) {
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", GetParam().list(PatchLine(v1, patch), v1, patch));
  cdn.Put(PatchPath(), patch);

  StageRun run = Update();

  ASSERT_TRUE(run.finished);
  // An unusable line is no failure to the player: the update goes on to the full data without
  // asking.
  EXPECT_TRUE(run.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(cdn.CountOf(PatchPath()), GetParam().patched ? 1u : 0u);
  EXPECT_EQ(cdn.CountOf("h"), GetParam().patched ? 0u : 1u);
}

// Builds a list line field by field, so that a case can spoil one field and keep the others right.
// The order is the hash and length of the version patched from, then the MD5 and size of the
// patch, joined by "@-@".
std::string Fields(const Version& from, const std::string& length, const std::string& md5,
                   const std::string& size) {
  return from.HashOut() + "@-@" + length + "@-@" + md5 + "@-@" + size;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PatchListCases,
    ::testing::Values(ListCase{"OneLine", [](auto& good, auto&, auto&) { return good; }, true},
                      ListCase{"MixedLineBreaksAmongOthers",
                               [](auto& good, auto&, auto&) {
                                 // Both "\r" and "\n" must end a line, and the empty lines made by
                                 // "\r\n", "\r\r" and "\n\r" must be passed over. The complete
                                 // line in front belongs to another hash, so the search has to go
                                 // on past it.
                                 return "\r\n" + std::string(32, 'A') + "@-@1@-@" + std::string(32, 'B') +
                                        "@-@5\r\r" + good + "\n\r";
                               },
                               true},
                      ListCase{"TwoLinesForTheLocalVersionFirstCounts",
                               [](auto& good, auto& from, auto&) {
                                 // The second line has the same hash and length but an MD5 that
                                 // the served patch doesn't have. If it counted instead of the
                                 // first, the download would be refused and a dialog would show.
                                 return good + "\n" +
                                        Fields(from, std::to_string(from.LengthOut()), std::string(32, 'C'),
                                               "99");
                               },
                               true},
                      ListCase{"EmptyList", [](auto&, auto&, auto&) { return std::string(); }, false},
                      ListCase{"MatchingHashOtherLength",
                               [](auto&, auto& from, auto& patch) {
                                 // The hash fits and the length is 16 too large, which shows that
                                 // the hash alone doesn't choose a line: both must be those of the
                                 // local version.
                                 return Fields(from, std::to_string(from.LengthOut() + 16),
                                               MD5Helper::Bytes2MD5(patch), std::to_string(patch.size()));
                               },
                               false},
                      ListCase{"FourthFieldZero",
                               [](auto&, auto& from, auto& patch) {
                                 // The first three fields are right, so it's the size of 0 alone
                                 // that makes the line unusable.
                                 return Fields(from, std::to_string(from.LengthOut()),
                                               MD5Helper::Bytes2MD5(patch), "0");
                               },
                               false},
                      ListCase{"ThreeFields",
                               [](auto&, auto& from, auto& patch) {
                                 // The size is left out altogether. A line that is too short is
                                 // passed over like one for another version, not reported as an
                                 // error.
                                 return from.HashOut() + "@-@" + std::to_string(from.LengthOut()) + "@-@" +
                                        MD5Helper::Bytes2MD5(patch);
                               },
                               false}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// The patch path's downloads: a patch list that cannot be had, or a patch that keeps missing its
// list's MD5, shows its dialog once, and "TryAgain" takes the full data, which is on the CDN.
struct DownloadFailureCase {
  const char* name;
  const char* dialog;
  bool listServed;           // else the patch list is missing
  // "patch" stands for PatchPath(), which depends on v1's hash and so isn't known when the table
  // of cases is built.
  const char* extendedFile;  // the file the dialog's extended text names
  friend void PrintTo(const DownloadFailureCase& c, std::ostream* os) { *os << c.name; }
};

struct PatchDownloadFailures : UpdateDataTest, ::testing::WithParamInterface<DownloadFailureCase> {};

// In both cases the full data is good, so a single "TryAgain" must be enough to reach v2.
TEST_P(PatchDownloadFailures, DialogOnceThenTheFullDownload) {
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  if (GetParam().listServed) cdn.Put("patch/__list", PatchLine(v1, patch));
  Bytes damaged = patch;
  // Flipping one bit in the middle keeps the size equal to the one in the list, so the size can't
  // give the damage away and the MD5 has to.
  damaged[damaged.size() / 2] ^= 0x20;  // the list's MD5 no longer fits
  cdn.Put(PatchPath(), damaged);

  StageRun run = Update(1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{GetParam().dialog}));
  const auto reports = StoredReportDetails();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["e"], GetParam().dialog);
  const std::string file = GetParam().extendedFile;
  // The extended text is the whole address of the failed download: root, "/android/", the hybrid
  // id, then the file.
  EXPECT_EQ(reports[0]["x"],
            cdn.BaseUrl() + "/android/" + kHybridId + "/" + (file == "patch" ? PatchPath() : file));
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(cdn.CountOf("h"), 1u);
  // Nothing of the patch path is asked for after the dialog.
  const auto requested = cdn.RequestedFiles();
  EXPECT_EQ(requested.back(), "h");
  EXPECT_EQ(std::count(requested.begin(), requested.end(), "h"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, PatchDownloadFailures,
    ::testing::Values(
        DownloadFailureCase{"PatchListMissing", "[HT-006] read part2 p list failed", false, "patch/__list"},
        DownloadFailureCase{"PatchMissesItsMD5", "[HT-007] read part2 p failed", true, "patch"}),
    [](const ::testing::TestParamInfo<DownloadFailureCase>& info) { return std::string(info.param.name); });

// Both roots refuse the connection, and the dialog comes once for the whole round of roots, not
// once for each.
TEST_F(UpdateDataTest, NoRootServesTheManifestShowsItsDialogWithTheRootsUntilOneDoes) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/cdn";
  launcher->SetRemoteDataRoots({refused, refused + "2"});
  // The empty list sends the update on to the full data, so no patch is needed here.
  cdn.Put("patch/__list", "");

  // The first dialog's "TryAgain" finds the CDN in place of the second root.
  StageRun run = Update(2, [&](std::size_t) { launcher->SetRemoteDataRoots({refused, cdn.BaseUrl()}); });

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-004] read secondary m failed"}));
  const auto reports = StoredReportDetails();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["e"], "[HT-004] read secondary m failed");
  // The extended text has three parts joined by "==": the number of roots (2), the roots with
  // "/android" added and a comma between them, and the path of the file below a root.
  EXPECT_EQ(reports[0]["x"], "2==" + refused + "/android," + refused + "2/android==" + kHybridId + "/m");
  EXPECT_TRUE(LocalPairIs(v2));
}

// A refused root costs no dialog as long as a later one answers. The index stays at 1 afterwards,
// and the list and the patch come from the CDN as well.
TEST_F(UpdateDataTest, RootRotationStartsAtRootZeroAndStaysOnTheRootThatAnswered) {
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  cdn.Put("patch/__list", PatchLine(v1, patch));
  cdn.Put(PatchPath(), patch);
  const std::string refused = "https://127.0.0.1:" + std::to_string(testsupport::RefusedPort()) + "/cdn";
  launcher->SetRemoteDataRoots({refused, cdn.BaseUrl()});
  std::vector<std::string> urls;
  // The refused root reaches no server that could count it, so the order of the attempts is read
  // from the engine's log, where the address is a line of its own.
  const int listener = player::EngineLog::AddListener([&](player::LogLevel, const std::string& line) {
    // The length test comes first because size() - 2 would wrap around on a shorter line, and
    // compare would then throw.
    if (line.size() > 2 && line.compare(line.size() - 2, 2, "/m") == 0) urls.push_back(line);
  });

  StageRun run = Update();
  // The listener writes to the local `urls`, so it's removed before the first ASSERT, which may
  // return from the test and end that vector's life.
  player::EngineLog::RemoveListener(listener);

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(urls[0], refused + "/android/" + kHybridId + "/m");
  EXPECT_EQ(urls[1], cdn.BaseUrl() + "/android/" + kHybridId + "/m");
  EXPECT_EQ(launcher->CurrentRemoteDataRootIndex(), 1);
  EXPECT_EQ(cdn.RequestedFiles(), (std::vector<std::string>{"m", "patch/__list", PatchPath()}));
}

// Each patch here is listed with its own MD5 and size, so its download succeeds and the failure
// comes in a later step: decrypting, applying, or checking the result.
struct PatchFailureCase {
  const char* name;
  const char* dialog;
  // The served patch, made from the two versions.
  std::function<Bytes(const Version& from, const Version& to)> patch;
  friend void PrintTo(const PatchFailureCase& c, std::ostream* os) { *os << c.name; }
};

struct PatchFailures : UpdateDataTest, ::testing::WithParamInterface<PatchFailureCase> {};

TEST_P(PatchFailures, DialogThenTheFullDownload) {
  const Bytes patch = GetParam().patch(v1, v2);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", PatchLine(v1, patch));
  cdn.Put(PatchPath(), patch);
  // Reports are counted as a difference, so any that were queued earlier don't matter.
  const std::size_t reportsBefore = QueuedReports();

  StageRun run = Update(1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{GetParam().dialog}));
  EXPECT_EQ(QueuedReports(), reportsBefore + 1);
  EXPECT_TRUE(LocalPairIs(v2));
  // After the dialog the update doesn't ask for the patch again; "TryAgain" goes straight to the
  // full data.
  EXPECT_EQ(cdn.CountOf(PatchPath()), 1u);
  EXPECT_EQ(cdn.CountOf("h"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PatchFailures,
    ::testing::Values(PatchFailureCase{"NotDecryptable", "[HT-008] check part2 p failed",
                                       [](const Version&, const Version&) { return Filler(333, 41); }},
                      PatchFailureCase{"ResultOneByteLongerThanLengthIn", "[HT-009] apply part2 p failed",
                                       [](const Version& from, const Version& to) {
                                         // The patch itself is sound, but what it makes is one
                                         // byte longer than v2's manifest allows. That already
                                         // fails the applying step, before any hash is compared.
                                         Bytes longer = to.plain;
                                         longer.push_back(0x5A);
                                         return StoredPatch(from.plain, longer);
                                       }},
                      PatchFailureCase{"ResultOfTheRightLengthButOtherBytes",
                                       "[HT-010] check applied h failed",
                                       [](const Version& from, const Version& to) {
                                         Bytes other = to.plain;
                                         // The length stays right, so applying succeeds. XOR with
                                         // 0xFF is sure to change the byte, so the check of the
                                         // result must refuse it.
                                         other[other.size() / 2] ^= 0xFF;
                                         return StoredPatch(from.plain, other);
                                       }}),
    [](const ::testing::TestParamInfo<PatchFailureCase>& info) { return std::string(info.param.name); });

// The stages are run one by one because the file has to vanish between them: the first stage must
// still find a whole pair, and the update must then miss the data it wants to patch.
TEST_F(UpdateDataTest, VanishedLocalDataFailsTheApplicationAndTakesTheFullDownload) {
  const Bytes patch = StoredPatch(v1.plain, v2.plain);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", PatchLine(v1, patch));
  cdn.Put(PatchPath(), patch);
  StageRun prepare = RunStage(launcher->PrepareLocalData());
  ASSERT_TRUE(prepare.finished);
  fs::remove(LocalDataPath());

  StageRun run = RunStage(launcher->UpdateHybridData(), 1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-009] apply part2 p failed"}));
  EXPECT_TRUE(LocalPairIs(v2));
}

// The manifest arrives but can't be read, which is another dialog than that of a failed download.
// The answer puts the good one on the CDN, so "m" is asked for twice: the damaged one, then the
// good one.
TEST_F(UpdateDataTest, DamagedLatestManifestIsDownloadedAgainAfterItsDialog) {
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", "");
  cdn.Put("m", Filler(160, 51));  // not a stored manifest

  StageRun run = Update(2, [&](std::size_t) { cdn.Put("m", v2.storedManifest); });

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-005] check part2 m failed"}));
  EXPECT_EQ(cdn.CountOf("m"), 2u);
  EXPECT_TRUE(LocalPairIs(v2));
}

TEST_F(UpdateDataTest, LatestDataOfTheWrongHashIsRefusedAndNothingIsSaved) {
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", "");
  cdn.Put("h", v1.storedData);  // the old data under the latest manifest

  StageRun run = Update(1);

  EXPECT_FALSE(run.finished);
  // The CDN doesn't change, so "TryAgain" gets the same wrong data and the same dialog. That
  // second dialog is over the limit of 1 and ends the run with the old pair still in place.
  EXPECT_EQ(run.dialogs, (std::vector<std::string>(2, "[HT-011] read part2 h failed")));
  EXPECT_TRUE(LocalPairIs(v1));
}

// Inside the download steps the bar moves with the bytes, between the step's value and the next
// one's; the steps' own values stay as they were.
TEST_F(UpdateDataTest, TheBarMovesWithTheBytesOfADownloadInsideItsStep) {
  // This version takes v2's place on the CDN, so the manifest and the data put there by SetUp must
  // both be replaced; a mixed pair would be refused.
  const Version large = MakeVersion({Filler(200, 31)}, {Filler(400000, 37)});
  const Bytes patch = StoredPatch(v1.plain, large.plain);
  cdn.Put("m", large.storedManifest);
  cdn.Put("h", large.storedData);
  cdn.Put("patch/__list", PatchLine(v1, patch));
  cdn.Put(PatchPath(), patch);
  // The server holds the answer at half of the patch until ResumePaused, which gives the test a
  // steady moment to read the status and the bar.
  cdn.PauseAfter(PatchPath(), patch.size() / 2);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  ASSERT_TRUE(RunStage(launcher->PrepareLocalData()).finished);
  // Drops the values of the first stage, so that the list checked at the end begins with the
  // update's own 0.2.
  logs.clear();

  // The routine is started directly, not through RunStage, because the test has to look at it and
  // resume the server while it's still running.
  const std::uint64_t id = launcher->StartRoutine(launcher->UpdateHybridData());
  ASSERT_TRUE(test.RunUntil([&] { return launcher->CurrentStatus().bytesDone == patch.size() / 2; }, 60));
  EXPECT_EQ(launcher->CurrentStatus().step, "patch download");
  EXPECT_EQ(launcher->CurrentStatus().bytesTotal, patch.size());
  // The step runs from 0.45 to the next step's 0.5, so half of the bytes put the bar at 0.45 +
  // 0.025 = 0.475.
  EXPECT_NEAR(progressBar->Value(), 0.45f + 0.05f * 0.5f, 0.002f);
  cdn.Server().ResumePaused();
  ASSERT_TRUE(test.RunUntil([&] { return !launcher->IsRoutineRunning(id); }, 120));

  EXPECT_TRUE(LocalPairIs(large));
  // The 0.475 seen above is missing from this list: movement by bytes reaches the bar but isn't
  // recorded as a step value.
  EXPECT_EQ(ProgressValues(), (std::vector<float>{0.2f, 0.3f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f, 0.8f}));
  EXPECT_FLOAT_EQ(progressBar->Value(), 0.8f);
}

// A download longer than its limit is stopped at the limit, and each operator of the cycle fails
// at its first attempt with the request's text: the same bytes would only come again.
struct LimitCase {
  const char* name;
  const char* file;    // the download that is too long; "" for the patch of the local version
  const char* dialog;  // the first dialog
  // Serves the too-long file on `cdn` and gives the limit it meets.
  std::function<std::uint64_t(FakeCdn& cdn, const Version& from, const Version& to)> serve;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

// Within this namespace the plain name DownloadLimits means this fixture, so the cases below write
// OrvelHybrid::DownloadLimits in full to reach the constants.
struct DownloadLimits : UpdateDataTest, ::testing::WithParamInterface<LimitCase> {};

TEST_P(DownloadLimits, ADownloadOverItsLimitStopsAndFailsItsOperatorAtOnce) {
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  // Runs after SetUp and before the update, so a case can replace what SetUp put on the CDN. The
  // limit it returns is the number expected in the failure text.
  const std::uint64_t limit = GetParam().serve(cdn, v1, v2);
  std::vector<std::string> failures;
  OrvelHybrid::HybridDataOperator::SetLogSink([&](const std::string& tag, const std::string& text, bool) {
    if (tag == "HybridWebDataReader" && text.rfind("Operation failed, error=", 0) == 0)
      failures.push_back(text);
  });

  // With no dialog answered, the run stops after one cycle of operators, and the counts below
  // belong to that cycle alone.
  StageRun run = Update(0);
  // The sink is static and holds a reference to the local `failures`, so it's cleared before an
  // assertion or the end of the test can leave it behind.
  OrvelHybrid::HybridDataOperator::SetLogSink({});

  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{GetParam().dialog}));
  const std::string file = *GetParam().file ? GetParam().file : PatchPath();
  EXPECT_EQ(cdn.CountOf(file), 3u);  // three operators, one attempt each
  EXPECT_EQ(failures, std::vector<std::string>(3, "Operation failed, error=The answer body is over " +
                                                      std::to_string(limit) + " bytes"));
  EXPECT_TRUE(LocalPairIs(v1));
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DownloadLimits,
    ::testing::Values(LimitCase{"ManifestOverTheConfiguredLimit", "m", "[HT-004] read secondary m failed",
                                [](FakeCdn&, const Version&, const Version& to) {
                                  // The limit is set one byte under the manifest's size, so the
                                  // body is over by a single byte. The current configuration is
                                  // taken and one key changed, which keeps the other settings as
                                  // they are.
                                  nlohmann::json config = player::BuildConfiguration::Json();
                                  config[OrvelHybrid::DownloadLimits::kManifestKey] =
                                      to.storedManifest.size() - 1;
                                  player::BuildConfiguration::LoadFromText(config.dump());
                                  return static_cast<std::uint64_t>(to.storedManifest.size() - 1);
                                }},
                      LimitCase{"PatchListOverOneMebibyte", "patch/__list",
                                "[HT-006] read part2 p list failed",
                                [](FakeCdn& cdn, const Version& from, const Version& to) {
                                  const Bytes patch = StoredPatch(from.plain, to.plain);
                                  std::string list = PatchLine(from, patch);
                                  // Each round turns n bytes into 2n + 1, for example 100 into 201
                                  // and then 403, until the limit is passed. The first line stays
                                  // a good one, so the list fails by its size and not by its
                                  // content.
                                  while (list.size() <= OrvelHybrid::DownloadLimits::kPatchListBytes)
                                    list += "\n" + list;
                                  cdn.Put("patch/__list", list);
                                  return OrvelHybrid::DownloadLimits::kPatchListBytes;
                                }},
                      LimitCase{"PatchLongerThanItsLine", "", "[HT-007] read part2 p failed",
                                [](FakeCdn& cdn, const Version& from, const Version& to) {
                                  const Bytes patch = StoredPatch(from.plain, to.plain);
                                  cdn.Put("patch/__list", PatchLine(from, patch));
                                  Bytes longer = patch;
                                  // The limit of a patch is the size given in its list line, and
                                  // this body is 4096 bytes longer. It's stopped there, before its
                                  // MD5 could matter.
                                  longer.resize(patch.size() + 4096, 0x77);
                                  cdn.Put("patch/" + from.HashOut(), longer);
                                  return static_cast<std::uint64_t>(patch.size());
                                }},
                      LimitCase{"DataLongerThanTheManifestSays", "h", "[HT-011] read part2 h failed",
                                [](FakeCdn& cdn, const Version&, const Version& to) {
                                  cdn.Put("patch/__list", "");
                                  Bytes longer = to.storedData;
                                  longer.resize(to.storedData.size() + 16, 0x11);
                                  cdn.Put("h", longer);
                                  // For the full data the limit is the length in the latest
                                  // manifest; the served body has 16 bytes added at its end.
                                  return static_cast<std::uint64_t>(to.LengthOut());
                                }}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The save: both new files are written and proved under their staged names, then renamed into
// place, the data first. A failure before the renames leaves the old pair whole; each file keeps
// its own dialog; "TryAgain" saves again.
struct SaveFailureCase {
  const char* name;
  const char* dialog;
  // Sets the fault before the update starts. It's given the latest version because the disk's room
  // is measured by the size of that manifest.
  std::function<void(player::FaultInjectingFileSystem&, const Version& latest)> arm;
  bool dataRenamed;  // the data was already put in place when the failure came (the manifest's rename)
  friend void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }
};

struct SaveFailures : UpdateDataTest, ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailures, TheOldPairStaysUntilTryAgainSavesTheNewOne) {
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", "");
  // The first stage runs before the faults are in place, so its own file work can't use up the
  // disk's room or be counted as the first rename.
  ASSERT_TRUE(RunStage(launcher->PrepareLocalData()).finished);
  player::FaultInjectingFileSystem faults(player::FileSystem::Current());
  GetParam().arm(faults, v2);
  // Declared after `faults`, so it ends first and the faulty file system is out of use before it's
  // destroyed.
  player::ScopedFileSystem scope(faults);

  bool checkedAtDialog = false;
  StageRun run = RunStage(launcher->UpdateHybridData(), 1, [&](std::size_t) {
    // A refused manifest rename comes after the data's rename, so the new data lies beside the old
    // manifest. In the other cases nothing has been renamed yet, and the old pair is whole.
    if (GetParam().dataRenamed) {
      EXPECT_EQ(ReadFile(LocalManifestPath()), ToText(v1.storedManifest));
      EXPECT_EQ(ReadFile(LocalDataPath()), ToText(v2.storedData));
    } else {
      EXPECT_TRUE(LocalPairIs(v1));
    }
    checkedAtDialog = true;
    // The shift needs the 64-bit operand, since 1 << 40 overflows an int. The rename faults need
    // no undoing: they hit the first matching rename, and that one is past.
    faults.FillDiskAfter(std::uint64_t{1} << 40);  // room again
  });

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(checkedAtDialog);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{GetParam().dialog}));
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_FALSE(fs::exists(LocalManifestPath().string() + "@temp@"));
  EXPECT_FALSE(fs::exists(LocalDataPath().string() + "@temp@"));
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SaveFailures,
    ::testing::Values(
        SaveFailureCase{"DiskFullForTheManifest", "[HT-012] save m failed",
                        [](player::FaultInjectingFileSystem& f, const Version&) { f.FillDiskAfter(0); },
                        false},
        SaveFailureCase{"DiskFullForTheData", "[HT-013] save h failed",
                        [](player::FaultInjectingFileSystem& f, const Version& latest) {
                          // The room is exactly the manifest's size, so its staged file is
                          // complete and the data's has no byte left.
                          f.FillDiskAfter(latest.storedManifest.size());  // the manifest fits, the data not
                        },
                        false},
        SaveFailureCase{"DataRenameRefused", "[HT-013] save h failed",
                        [](player::FaultInjectingFileSystem& f, const Version&) {
                          // The fault is tied to the data file's name. This is the first of the
                          // two renames, so neither file has been replaced when it fails.
                          f.FailNth(player::FileOp::Rename, 1, EACCES,
                                    std::string(LauncherTest::kHybridId) + "_cld");
                        },
                        false},
        SaveFailureCase{"ManifestRenameRefused", "[HT-012] save m failed",
                        [](player::FaultInjectingFileSystem& f, const Version&) {
                          // The manifest's name lets the data's rename through, which is why this
                          // is the one case with dataRenamed set.
                          f.FailNth(player::FileOp::Rename, 1, EACCES,
                                    std::string(LauncherTest::kHybridId) + "_cli");
                        },
                        true}),
    [](const ::testing::TestParamInfo<SaveFailureCase>& info) { return std::string(info.param.name); });

// A player that gives up at the dialog of a failed data save: the next start finds the old pair
// and keeps it (it is not the package's).
TEST_F(UpdateDataTest, AfterAFailedDataSaveTheNextStartKeepsTheOldPair) {
  // The package gets a third version, so that a pair copied over from it at the next start would
  // differ from v1 and be noticed.
  const Version packaged = MakeVersion({Filler(100, 35)}, {Filler(300, 36)});
  InstallPackage(packaged);
  launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  cdn.Put("patch/__list", "");
  ASSERT_TRUE(RunStage(launcher->PrepareLocalData()).finished);
  {
    // The block ends the faults before the next start, which then works on the real files as the
    // failed save left them.
    player::FaultInjectingFileSystem faults(player::FileSystem::Current());
    faults.FillDiskAfter(v2.storedManifest.size());
    player::ScopedFileSystem scope(faults);
    StageRun run = RunStage(launcher->UpdateHybridData(), 0);
    ASSERT_FALSE(run.finished);
    EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-013] save h failed"}));
  }

  StageRun next = RunStage(launcher->PrepareLocalData());
  ASSERT_TRUE(next.finished);
  EXPECT_TRUE(next.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v1));
  ASSERT_TRUE(launcher->LocalManifest());
  // The manifest held in memory must be the old one too, not the latest one that the failed update
  // had downloaded.
  EXPECT_EQ(launcher->LocalManifest()->HashOut(), v1.HashOut());
}

}  // namespace
}  // namespace launchertest
