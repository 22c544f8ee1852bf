// Signed releases end to end: a player configured with the release key takes the signed release
// and refuses one a forger packed with the data key but signed with another key, keeping the
// pair it has.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2eFixture.h"

namespace fs = std::filesystem;

namespace {

TEST_F(E2eTest, ASignedReleaseIsTakenAndAForgedOneIsRefusedWithThePreviousPairKept) {
  const fs::path key = world->Folder() / "release.key";
  world->SetConfigValue("releasePublicKey", world->MakeSigningKey(key));
  const fs::path history = world->Folder() / "history";
  world->PackRelease(1, world->Folder() / "publish1", history, world->AppFolder() / "package", "", key);
  const std::string latest =
      world->PackRelease(2, world->Folder() / "publish2", history, std::nullopt, "", key);
  world->Deploy(world->Folder() / "publish2");
  world->StartNginx();
  world->StartDevServer();

  const PlayerRun signedRun = world->RunPlayer(3);
  EXPECT_EQ(signedRun.status, 0) << signedRun.output;
  EXPECT_TRUE(signedRun.dialogs.empty()) << signedRun.output;
  EXPECT_EQ(signedRun.updatePath, "patch");
  ASSERT_EQ(signedRun.RequestsEndingWith("/release.sig").size(), 1u);
  EXPECT_EQ(signedRun.RequestsEndingWith("/release.sig")[0].status, 200);
  EXPECT_EQ(signedRun.versionAfter, latest);

  // A forger who has the data key packs other data as a release and signs it with a key of their own.
  const fs::path forgerKey = world->Folder() / "forger.key";
  world->MakeSigningKey(forgerKey);
  world->PackRelease(2, world->Folder() / "forged", world->Folder() / "forged-history", std::nullopt,
                     "-forged", forgerKey);
  world->Deploy(world->Folder() / "forged");

  const PlayerRun forged = world->RunPlayer(2);
  EXPECT_EQ(forged.status, 2) << forged.output;  // stopped at the second refusal
  EXPECT_EQ(forged.dialogs, (std::vector<std::string>(2, "[HT-018] check release failed"))) << forged.output;
  EXPECT_TRUE(forged.RequestsEndingWith("/h").empty());
  EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), latest);
  EXPECT_EQ(world->ManifestHashOut(world->LocalManifest()), latest);
  std::size_t refusals = 0;
  for (const auto& report : world->Reports()) {
    const auto& detail = report.at("form").at("e_t");
    if (detail.at("e") != "[HT-018] check release failed") continue;
    ++refusals;
    EXPECT_EQ(detail.at("x"), world->NginxRoot() + "/android/" + E2eWorld::kHybridId +
                                  "/release.sig: the release statement is not signed by the release key");
  }
  EXPECT_EQ(refusals, 2u);
  EXPECT_NE(ReadFileText(world->PlayerLog()).find("release refused: the release statement is not signed"),
            std::string::npos);
}

}  // namespace
