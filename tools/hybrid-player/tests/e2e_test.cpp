// The whole system end to end: releases packed with hybrid-pack, the CDN tree served by nginx over
// HTTPS with the test's own CA, the dev server for the SSO endpoints and the error reports, and
// the desktop player as a separate process on a persistent folder kept between its runs. A forged
// release on a plain-HTTP leg shows that nothing but verified HTTPS reaches the code loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PictureFiles.h"

namespace fs = std::filesystem;

namespace {

TEST_F(E2eTest, ColdStartTakesThePatchAndTheSecondStartHasNothingToDo) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun first = world->RunPlayer(3);
  ExpectOnLatestRelease(first);
  EXPECT_EQ(first.updatePath, "patch");
  EXPECT_EQ(first.versionBefore, "none");
  EXPECT_TRUE(first.dialogs.empty()) << first.output;
  ASSERT_EQ(first.RequestsEndingWith("/patch/" + world->HashOf(1)).size(), 1u);
  EXPECT_EQ(first.RequestsEndingWith("/patch/" + world->HashOf(1))[0].status, 200);
  EXPECT_TRUE(first.RequestsEndingWith("/h").empty());

  const PlayerRun second = world->RunPlayer(3);
  ExpectOnLatestRelease(second);
  EXPECT_EQ(second.updatePath, "none");
  EXPECT_EQ(second.versionBefore, world->HashOf(2));
  EXPECT_TRUE(second.dialogs.empty()) << second.output;
  // Only the latest manifest is asked for: no patch list, no patch, no data.
  ASSERT_EQ(second.cdnRequests.size(), 1u);
  EXPECT_EQ(second.cdnRequests[0].path, "/android/" + std::string(E2eWorld::kHybridId) + "/m");

  ExpectReportsOfDialogs({});
}

// Two CDN roots of which the first one fails: the first manifest request goes to it, and every
// request after that to the second root, without a dialog.
enum class DownRoot { Refused, Answers503 };

class FirstCdnRootDown : public E2eTest, public ::testing::WithParamInterface<DownRoot> {};

TEST_P(FirstCdnRootDown, EveryRequestMovesToTheSecondRoot) {
  world->PublishTwoReleases();
  world->StartNginx();
  const std::string down = GetParam() == DownRoot::Refused ? world->RefusedRoot() : world->DownRoot();
  world->StartDevServer({down, world->NginxRoot()});

  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_EQ(run.updatePath, "patch");
  EXPECT_TRUE(run.dialogs.empty()) << run.output;
  // The first manifest reader's attempts go to the first root; nothing goes there afterwards.
  std::size_t toDownRoot = 0;
  bool secondRootUsed = false;
  for (const auto& request : run.cdnRequests) {
    if (request.path.rfind("/down/", 0) == 0) {
      ++toDownRoot;
      EXPECT_FALSE(secondRootUsed) << request.path;
      EXPECT_EQ(request.status, 503);
      EXPECT_EQ(request.path, "/down/android/" + std::string(E2eWorld::kHybridId) + "/m");
    } else {
      secondRootUsed = true;
      EXPECT_EQ(request.status, 200) << request.path;
    }
  }
  if (GetParam() == DownRoot::Answers503) EXPECT_GE(toDownRoot, 1u);
  if (GetParam() == DownRoot::Refused) EXPECT_EQ(toDownRoot, 0u);
  EXPECT_EQ(run.RequestsEndingWith("/patch/__list").size(), 1u);
  EXPECT_EQ(run.RequestsEndingWith("/patch/" + world->HashOf(1)).size(), 1u);
  ExpectReportsOfDialogs({});
}

INSTANTIATE_TEST_SUITE_P(E2e, FirstCdnRootDown, ::testing::Values(DownRoot::Refused, DownRoot::Answers503),
                         [](const auto& info) {
                           return info.param == DownRoot::Refused ? "Refused" : "Answers503";
                         });

// The patch list cannot be had: its dialog once, and "TryAgain" takes the full download.
TEST_F(E2eTest, PatchListMissingTakesTheFullDownloadAfterItsDialog) {
  world->PublishTwoReleases();
  fs::remove(world->CdnFile("patch/__list"));
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_EQ(run.updatePath, "full download");
  EXPECT_EQ(run.dialogs, std::vector<std::string>{"[HT-006] read part2 p list failed"}) << run.output;
  const auto listRequests = run.RequestsEndingWith("/patch/__list");
  ASSERT_FALSE(listRequests.empty());
  for (const auto& request : listRequests) EXPECT_EQ(request.status, 404);
  EXPECT_TRUE(run.RequestsEndingWith("/patch/" + world->HashOf(1)).empty());
  ASSERT_EQ(run.RequestsEndingWith("/h").size(), 1u);
  EXPECT_EQ(run.RequestsEndingWith("/h")[0].status, 200);
  ExpectReportsOfDialogs(run.dialogs);
}

TEST_F(E2eTest, CorruptedPatchShowsADialogThenRecoversWithTheFullDownload) {
  world->PublishTwoReleases();
  // One byte of the patch flipped, and the list line made to describe the flipped file: the
  // download passes its checks and the damage shows when the patch is decrypted or applied.
  const fs::path patch = world->CdnFile("patch/" + world->HashOf(1));
  std::string bytes = ReadFileText(patch);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  WriteFileText(patch, bytes);
  const fs::path list = world->CdnFile("patch/__list");
  std::string listText = ReadFileText(list);
  const std::string prefix = world->HashOf(1) + "@-@";
  const std::size_t line = listText.find(prefix);
  ASSERT_NE(line, std::string::npos) << listText;
  const std::size_t md5At = listText.find("@-@", line + prefix.size()) + 3;
  listText.replace(md5At, 32, Md5Hex(bytes));
  WriteFileText(list, listText);
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_EQ(run.updatePath, "full download");
  ASSERT_EQ(run.dialogs.size(), 1u) << run.output;
  const std::set<std::string> patchStepFailures = {
      "[HT-008] check part2 p failed", "[HT-009] apply part2 p failed", "[HT-010] check applied h failed"};
  EXPECT_TRUE(patchStepFailures.count(run.dialogs[0])) << run.dialogs[0];
  EXPECT_EQ(run.RequestsEndingWith("/patch/" + world->HashOf(1)).size(), 1u);
  ASSERT_EQ(run.RequestsEndingWith("/h").size(), 1u);
  EXPECT_EQ(run.RequestsEndingWith("/h")[0].status, 200);
  ExpectReportsOfDialogs(run.dialogs);
}

TEST_F(E2eTest, PatchDamagedInTransitIsRefusedAndTheFullDownloadTakesItsPlace) {
  world->PublishTwoReleases();
  // The served patch no longer matches the MD5 its list line gives: every download is refused,
  // and after the dialog "TryAgain" takes the full data.
  const fs::path patch = world->CdnFile("patch/" + world->HashOf(1));
  std::string damaged = ReadFileText(patch);
  damaged[damaged.size() / 3] = static_cast<char>(damaged[damaged.size() / 3] ^ 0x40);
  WriteFileText(patch, damaged);
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_EQ(run.updatePath, "full download");
  EXPECT_EQ(run.dialogs, std::vector<std::string>{"[HT-007] read part2 p failed"}) << run.output;
  ASSERT_EQ(run.RequestsEndingWith("/h").size(), 1u);
  EXPECT_EQ(run.RequestsEndingWith("/h")[0].status, 200);
  ExpectReportsOfDialogs(run.dialogs);
}

TEST_F(E2eTest, NoPatchForTheLocalVersionTakesTheFullDownload) {
  // The package holds release 1; the CDN's history knows another release 1 only, so its patch
  // list has a line, but none for the package's version.
  world->PackRelease(1, world->Folder() / "publish1", world->Folder() / "history-package",
                     world->Folder() / "app" / "package");
  const std::string packageHash = world->ManifestHashOut(world->Folder() / "app" / "package" / "__orvm");
  const fs::path cdnHistory = world->Folder() / "history-cdn";
  const std::string otherHash =
      world->PackRelease(1, world->Folder() / "publish-other", cdnHistory, std::nullopt, "b");
  ASSERT_NE(otherHash, packageHash);
  const std::string latest = world->PackRelease(2, world->Folder() / "publish2", cdnHistory, std::nullopt);
  fs::copy(world->Folder() / "publish2" / "android", world->CdnTree() / "android",
           fs::copy_options::recursive);
  const std::string listText = ReadFileText(world->CdnFile("patch/__list"));
  ASSERT_NE(listText.find(otherHash), std::string::npos) << listText;
  ASSERT_EQ(listText.find(packageHash), std::string::npos) << listText;
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun run = world->RunPlayer(3);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Printed(kRelease2Running)) << run.output;
  EXPECT_EQ(run.versionAfter, latest);
  EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), latest);
  EXPECT_EQ(world->ManifestHashOut(world->LocalManifest()), latest);
  EXPECT_EQ(run.updatePath, "full download");
  EXPECT_TRUE(run.dialogs.empty()) << run.output;
  EXPECT_EQ(run.RequestsEndingWith("/patch/__list").size(), 1u);
  EXPECT_TRUE(run.RequestsEndingWith("/patch/" + otherHash).empty());
  EXPECT_EQ(run.RequestsEndingWith("/h").size(), 1u);
  ExpectReportsOfDialogs({});
}

// The save writes both new files under their staged names, then renames the data and last the
// manifest. A player stopped dead before the data's rename leaves the old pair whole (and its
// staged files, which the next start sweeps); one stopped between the two renames leaves new data
// under the old manifest, which the next start replaces with the package's pair. Either way the
// next start ends on the latest release.
struct SaveStop {
  const char* name;
  const char* point;  // the second rename onto the local data is the update's
  bool oldPairWhole;
};

class StoppedDuringTheSave : public E2eTest, public ::testing::WithParamInterface<SaveStop> {};

TEST_P(StoppedDuringTheSave, TheNextStartEndsOnTheLatestRelease) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  const std::string dataName = world->LocalData().filename().string();

  const PlayerRun stopped = world->RunPlayer(3, {std::string(GetParam().point) + ":/" + dataName + "#2"});
  ASSERT_EQ(stopped.status, 75) << stopped.output;
  EXPECT_FALSE(stopped.Printed(kRelease2Running));
  const fs::path stagedData = world->LocalData().string() + "@temp@";
  const fs::path stagedManifest = world->LocalManifest().string() + "@temp@";
  EXPECT_EQ(world->ManifestHashOut(world->LocalManifest()), world->HashOf(1));
  if (GetParam().oldPairWhole) {
    EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), world->HashOf(1));
    EXPECT_EQ(Md5Hex(ReadFileText(stagedData)), world->HashOf(2));
  } else {
    EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), world->HashOf(2));
  }
  EXPECT_TRUE(fs::exists(stagedManifest));

  const PlayerRun restarted = world->RunPlayer(3);
  ExpectOnLatestRelease(restarted);
  EXPECT_EQ(restarted.versionBefore, world->HashOf(GetParam().oldPairWhole ? 1 : 2));
  EXPECT_EQ(restarted.updatePath, "patch");
  EXPECT_TRUE(restarted.dialogs.empty()) << restarted.output;
  EXPECT_FALSE(fs::exists(stagedData));
  EXPECT_FALSE(fs::exists(stagedManifest));
  const std::string log = ReadFileText(world->PlayerLog());
  EXPECT_NE(log.find("removed stale temporary file " + stagedManifest.string()), std::string::npos) << log;
  ExpectReportsOfDialogs({});
}

INSTANTIATE_TEST_SUITE_P(E2e, StoppedDuringTheSave,
                         ::testing::Values(SaveStop{"BeforeTheDataRename", "before-rename", true},
                                           SaveStop{"BetweenTheTwoRenames", "after-rename", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start after the initial bundle in the data folder was damaged: it is copied again from the
// package and the game starts, without a dialog.
TEST_F(E2eTest, ADamagedInitialBundleIsCopiedAgainFromThePackage) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  ExpectOnLatestRelease(world->RunPlayer(3));
  const fs::path bundle = world->DataFolder() / "res_2022_3.62" / "hybrid_initial.orvbundle";
  const std::string intact = ReadFileText(world->AppFolder() / "package" / "hybrid_initial.orvbundle");
  ASSERT_EQ(ReadFileText(bundle), intact);
  WriteFileText(bundle, intact.substr(0, 8));

  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_TRUE(run.dialogs.empty()) << run.output;
  EXPECT_EQ(ReadFileText(bundle), intact);
  ExpectReportsOfDialogs({});
}

// No SSO server answers the first run: its report waits in the data folder through the player's
// end and is delivered by the next run, once a probe passes.
TEST_F(E2eTest, AReportNoServerTookIsDeliveredByTheNextStart) {
  world->PublishTwoReleases();
  world->StartNginx();
  const fs::path queue = world->DataFolder() / "error_reports.jsonl";

  const PlayerRun unanswered = world->RunPlayer(1);
  EXPECT_EQ(unanswered.status, 2) << unanswered.output;
  EXPECT_EQ(unanswered.dialogs, std::vector<std::string>{"[HT-001] query sso failed"}) << unanswered.output;
  ASSERT_TRUE(fs::exists(queue));
  EXPECT_NE(ReadFileText(queue).find("[HT-001] query sso failed"), std::string::npos);

  world->StartDevServer();
  const PlayerRun run = world->RunPlayer(3);
  ExpectOnLatestRelease(run);
  EXPECT_TRUE(run.dialogs.empty()) << run.output;
  ExpectReportsOfDialogs(unanswered.dialogs);
  EXPECT_FALSE(fs::exists(queue));
}

// A configuration the launcher cannot use stops the player before the launcher starts: one line
// per problem naming the key (never a secret value), status 2, and nothing written for the start.
TEST_F(E2eTest, AConfigurationTheLauncherCannotUseStopsThePlayerWithOneLinePerProblem) {
  const nlohmann::json good = nlohmann::json::parse(ReadFileText(world->BuildConfig()));
  const fs::path runtimeData = world->AppFolder() / "resources" / "RuntimeData.json";
  const std::string goodRuntime = ReadFileText(runtimeData);
  const struct {
    const char* name;
    std::function<void(nlohmann::json& config)> config;
    std::string runtime;  // "" keeps the good one
    std::vector<std::string> lines;
  } cases[] = {
      {"plain-HTTP SSO URL and a data key of the wrong size",
       [](nlohmann::json& c) {
         c["ssoBaseUrls"] = {"http://127.0.0.1:1/api2/"};
         c["dataKey"] = "c2VjcmV0LXZhbHVlLW9mLXRoZS1idWlsZA==";
       },
       "",
       {"hybrid-player: build configuration \"ssoBaseUrls\" entry 1 is not an https URL",
        "hybrid-player: configuration value \"dataKey\" is not a Base64 text of 32 bytes"}},
      {"hybrid ID that leaves the data folder",
       [](nlohmann::json&) {},
       R"({"_hybridID": "../../escape", "_version": "1.0.0"})",
       {"hybrid-player: runtime data asset \"RuntimeData\": \"_hybridID\" is not usable as a folder name "
        "(1 to 128 letters, digits, '_', '-', '.'; no leading '.')"}},
      {"hybrid ID of the wrong type",
       [](nlohmann::json&) {},
       R"({"_hybridID": 5, "_version": "1.0.0"})",
       {"hybrid-player: runtime data asset \"RuntimeData\": \"_hybridID\" must be a text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json config = good;
    c.config(config);
    WriteFileText(world->BuildConfig(), config.dump(1));
    WriteFileText(runtimeData, c.runtime.empty() ? goodRuntime : c.runtime);

    const PlayerRun run = world->RunPlayer(1);
    EXPECT_EQ(run.status, 2) << run.output;
    std::vector<std::string> lines;
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);)
      if (line.rfind("hybrid-player: ", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << run.output;
    EXPECT_EQ(run.output.find("c2VjcmV0"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(world->LocalManifest()));
    EXPECT_FALSE(fs::exists(world->Folder() / "escape_cli"));
  }

  // A data folder that cannot be made: one line, status 2.
  WriteFileText(world->BuildConfig(), good.dump(1));
  WriteFileText(runtimeData, goodRuntime);
  WriteFileText(world->Folder() / "a-file", "x");
  const PlayerRun blocked =
      world->RunPlayer(1, {}, {}, {"--data", (world->Folder() / "a-file" / "data").string()});
  EXPECT_EQ(blocked.status, 2) << blocked.output;
  EXPECT_NE(blocked.output.find("hybrid-player: the data folder cannot be written: cannot create folder"),
            std::string::npos)
      << blocked.output;
}

// Release 2 registers its slots through the bridge's table; kept running, the game asks for a
// picture at its entry into the initial scene, gets the picked file scaled to 1024 wide by the
// scaler it registered, and quits by itself (no terminal): the player ends with status 0.
TEST_F(E2eTest, TheGameRegistersItsSlotsPicksAPictureAndQuitsWithStatusZero) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  const fs::path picture = world->Folder() / "photo.png";
  testsupport::WriteFileBytes(picture,
                              testsupport::EncodePng(testsupport::GradientPixels(2048, 1536), 2048, 1536));

  const PlayerRun run =
      world->RunPlayer(3, {}, {}, {"--keep-running", "60", "--pick-image", picture.string()});
  ExpectOnLatestRelease(run);
  EXPECT_TRUE(run.Printed("script layer entered the initial scene")) << run.output;
  EXPECT_TRUE(run.Printed("picked picture: 1024 x 768")) << run.output;
  EXPECT_TRUE(run.Printed("game ended:          the game quit (QuitGame)")) << run.output;
  EXPECT_TRUE(
      run.Printed("script layer slots:  GetSupportFirebase, BilinearScaleTexture, GetString, GetString2, "
                  "GetUserId, GetVersion, GetDeviceId, GetServerId, GetBindList_Dll, GetBindList_Custom, "
                  "BundleManager, LuaManager"))
      << run.output;
}

TEST_F(E2eTest, TheLuaHalfRunsItsScriptsAndItsErrorIsReportedWhileTheGameGoesOn) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  world->PackScripts(true);

  const PlayerRun failing = world->RunPlayer(3);
  ExpectOnLatestRelease(failing);
  const std::size_t running = failing.output.find(kRelease2Running);
  const std::size_t main = failing.output.find("lua: main module of release 2 (app demo-2) running");
  ASSERT_NE(main, std::string::npos) << failing.output;
  EXPECT_LT(running, main);
  EXPECT_FALSE(failing.Printed("lua: started")) << "OnStarted stopped at its error";
  const std::string log = ReadFileText(world->PlayerLog());
  EXPECT_NE(
      log.find("[error] [string \"...\"]:4: System.NullReferenceException: Object reference not set to "
               "an instance of an object (title)\nstack traceback:\n\t[C]: in function `GlobalFunction'"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find("[info] crash report: \t[string \"...\"]:7: in function `RepairPanel_Show'"),
            std::string::npos)
      << log;

  world->PackScripts(false);
  const PlayerRun fine = world->RunPlayer(3);
  ExpectOnLatestRelease(fine);
  EXPECT_TRUE(fine.Printed("lua: started")) << fine.output;
}

// The demo's shell in the kept-running game, used with scripted keys: Play on the welcome box
// (a toast and the age notice, which pauses the game), OK, the overlay's Repair (the repair
// dialog, paused), Yes: the resources' manifest goes, the launcher's bar shows again and the
// launcher goes straight to scene entry (no second update), the script layer starts its Lua state
// and its shell again and fetches its resources anew; Later on the new welcome box; q.
TEST_F(E2eTest, TheShellsRepairRestartsStraightIntoTheSceneAndRebuildsTheScriptLayer) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  const PlayerRun run = world->RunPlayer(3, {}, {}, {"--keep-running", "120", "--press", "11122q"});
  ExpectOnLatestRelease(run);
  EXPECT_TRUE(run.Printed("game ended:          q pressed")) << run.output;
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (std::size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("script layer entered the initial scene"), 2) << run.output;
  EXPECT_EQ(count("script layer: resource manifest written (resources fetched)"), 2)
      << "written at the first entry, and again after the repair deleted it\n"
      << run.output;
  EXPECT_EQ(count("lua: main module of release 2 (app demo-2) running"), 2) << "the Lua state was rebuilt";
  EXPECT_EQ(count("lua: the shell is open"), 2) << run.output;
  EXPECT_EQ(count("update path:"), 1) << "one launcher run, one update";

  // What the terminal showed, in order.
  const std::vector<std::string> steps = {"|   Welcome to release 2 of the demo!",
                                          "[1] Play  [2] Later  [o] outside",
                                          "| overlay",
                                          "+-- game screen (paused)",
                                          "|   Age notice:",
                                          "[1] Repair",
                                          "+-- game screen (paused)",
                                          "|   Repair the game?",
                                          "[1] No  [2] Yes",
                                          "progress 0%",
                                          "|   Welcome to release 2 of the demo!"};
  std::size_t at = 0;
  for (const auto& step : steps) {
    at = run.output.find(step, at);
    ASSERT_NE(at, std::string::npos) << "no \"" << step << "\" in order\n" << run.output;
  }
  EXPECT_TRUE(fs::exists(world->ResourceManifest()));
}

// The player standing in for the script layer: the diagnosis in context Initial probes the SSO
// server, downloads the tester from the CDN root over HTTPS and runs the demo image's
// game-server test against the dev server's port; every row succeeds and the player ends with 0.
TEST_F(E2eTest, TheDiagnosisRunsEveryTestAgainstTheServedTree) {
  world->PublishTwoReleases();
  world->StartNginx();
  world->StartDevServer();
  const PlayerRun run = world->RunPlayer(3, {}, {}, {"--diagnose"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Printed("| Net SSO Test")) << run.output;
  EXPECT_TRUE(run.Printed("| Download Test")) << run.output;
  EXPECT_TRUE(run.Printed("| Server Connect Test")) << run.output;
  EXPECT_TRUE(run.Printed("| Finished!")) << run.output;
  EXPECT_TRUE(run.Printed("Kb/s")) << run.output;
  EXPECT_TRUE(run.Printed("diagnosis: every row succeeded")) << run.output;
  EXPECT_FALSE(run.RequestsEndingWith("/tester").empty());
  for (const auto& request : run.RequestsEndingWith("/tester")) EXPECT_EQ(request.status, 200);
}

// A release forged with nothing but the app's build configuration (which ships with the app, data
// key included) and served from a leg that is not verified HTTPS: a plain-HTTP CDN root, a
// file:// root, or a verified root that redirects to the plain one. The launcher asks none of
// them for anything: the forged release is never downloaded, let alone loaded.
struct ForgedLeg {
  const char* name;
  // The CDN roots the SSO answer gives, from the plain server, the redirecting server and the
  // folder of the forged tree.
  std::function<std::vector<std::string>(E2eWorld&, const std::string& plainRoot,
                                         const std::string& redirectingRoot, const fs::path& forgedTree)>
      roots;
  std::optional<std::string> dialog;  // the first dialog; none when the genuine release is reached
  friend void PrintTo(const ForgedLeg& leg, std::ostream* os) { *os << leg.name; }
};

class ForgedReleaseOnAnUntrustedLeg : public E2eTest, public ::testing::WithParamInterface<ForgedLeg> {};

TEST_P(ForgedReleaseOnAnUntrustedLeg, IsNeverLoaded) {
  world->PublishTwoReleases();
  const fs::path forgedTree = world->Folder() / "forged";
  const std::string forged =
      world->PackRelease(2, forgedTree, world->Folder() / "history-forged", std::nullopt, "forged");
  ASSERT_NE(forged, world->HashOf(2));
  testsupport::LoopbackHttpServer plain{testsupport::PlainHttp{}};
  plain.ServeFolder("/cdn", forgedTree);
  testsupport::LoopbackHttpServer redirecting(world->Pki().serverCert, world->Pki().serverKey);
  const std::string hybrid = "/cdn/android/" + std::string(E2eWorld::kHybridId) + "/";
  for (const std::string& file :
       std::vector<std::string>{"m", "h", "patch/__list", "patch/" + world->HashOf(1)}) {
    redirecting.Get(hybrid + file, [to = plain.Url(hybrid + file)](const testsupport::RecordedRequest&) {
      testsupport::Reply reply;
      reply.status = 302;
      reply.headers.emplace_back("Location", to);
      return reply;
    });
  }
  world->StartNginx();
  world->StartDevServer(GetParam().roots(*world, plain.Url("/cdn"), redirecting.Url("/cdn"), forgedTree));

  const PlayerRun run = world->RunPlayer(2);

  EXPECT_TRUE(plain.Requests().empty()) << plain.Requests().front().path;
  EXPECT_NE(run.versionAfter, forged) << run.output;
  if (fs::exists(world->LocalData())) EXPECT_NE(Md5Hex(ReadFileText(world->LocalData())), forged);
  if (GetParam().dialog) {
    EXPECT_EQ(run.status, 2) << run.output;
    ASSERT_FALSE(run.dialogs.empty()) << run.output;
    EXPECT_EQ(run.dialogs.front(), *GetParam().dialog);
    EXPECT_FALSE(run.Printed(kRelease2Running)) << run.output;
  } else {
    ExpectOnLatestRelease(run);
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, ForgedReleaseOnAnUntrustedLeg,
    ::testing::Values(ForgedLeg{"PlainHttpRoot",
                                [](E2eWorld&, const std::string& plain, const std::string&, const fs::path&) {
                                  return std::vector<std::string>{plain};
                                },
                                "[HT-001] query sso failed"},
                      ForgedLeg{"FileRoot",
                                [](E2eWorld&, const std::string&, const std::string&, const fs::path& tree) {
                                  return std::vector<std::string>{"file://" + tree.string()};
                                },
                                "[HT-001] query sso failed"},
                      ForgedLeg{"HttpsRootRedirectingToPlainHttp",
                                [](E2eWorld&, const std::string&, const std::string& redirecting,
                                   const fs::path&) { return std::vector<std::string>{redirecting}; },
                                "[HT-004] read secondary m failed"},
                      ForgedLeg{
                          "PlainHttpRootBeforeTheGenuineOne",
                          [](E2eWorld& world, const std::string& plain, const std::string&, const fs::path&) {
                            return std::vector<std::string>{plain, world.NginxRoot()};
                          },
                          std::nullopt}),
    [](const ::testing::TestParamInfo<ForgedLeg>& info) { return std::string(info.param.name); });

}  // namespace
