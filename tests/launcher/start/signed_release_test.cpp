// Signed releases in the update, on a real loopback CDN with real Ed25519 keys: a release whose
// statement verifies is taken by patch or full download; every statement that does not vouch for
// what was downloaded is refused with the "[HT-018]" dialog and its report before anything is
// saved, and "TryAgain" reads again from the next root; without a configured key the statement is
// never asked for.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/crypto/Base64.h"
#include "data/crypto/Ed25519.h"
#include "data/crypto/Sha256.h"
#include "data/manifest/ReleaseStatement.h"
#include "launcher/start/LauncherFixture.h"

namespace launchertest {
namespace {

using OrvelHot::Ed25519PrivateKey;
using OrvelHybrid::ReleaseStatement;

// Publishes version v2 with a signed statement on a fake CDN while v1 is the local and packaged
// version, then runs the update and checks what was requested, shown, reported and saved. The
// launcher gets only the public half of a key made for the test; the private half signs the
// statements. Most tests start from the good release that SetUp publishes and replace one piece of
// it. The request order shows where a statement is checked: after the manifest and before the
// patch list.
constexpr const char* kRefused = "[HT-018] check release failed";

struct SignedReleaseTest : LauncherTest {
  Ed25519PrivateKey key = Ed25519PrivateKey::Generate();
  // Read by Prepare, so a derived fixture has to set it in its constructor, which GoogleTest runs
  // before SetUp.
  bool configureKey = true;
  FakeCdn cdn{kHybridId};
  Version v1;
  Version v2;
  Bytes patch;

  void Prepare() override {
    LauncherTest::Prepare();
    if (!configureKey) return;
    // Takes the whole configuration, adds the key and loads it again as text, so the other
    // settings stay as the base fixture made them.
    nlohmann::json config = player::BuildConfiguration::Json();
    config["releasePublicKey"] = OrvelHot::Base64::Encode(key.PublicKey());
    player::BuildConfiguration::LoadFromText(config.dump());
  }

  void SetUp() override {
    LauncherTest::SetUp();
    v1 = MakeVersion({Filler(200, 61)}, {Filler(900, 62)});
    v2 = MakeVersion({Filler(200, 61)}, {Filler(950, 63)});
    // Must be filled before Publish, which serves these bytes and has StatementOf hash them. The
    // patch leads from v1 to v2 only.
    patch = StoredPatch(v1.plain, v2.plain);
    InstallPackage(v1);
    InstallLocal(v1);
    Publish(cdn, v2, true);
    launcher->SetRemoteDataRoots({cdn.BaseUrl()});
  }

  // The statement of `v` as the content tool writes it (with the patch from v1 when `withPatch`).
  ReleaseStatement StatementOf(const Version& v, bool withPatch) const {
    ReleaseStatement statement;
    statement.hybridId = kHybridId;
    statement.version = v.manifest->Version();
    // The hashes cover the stored, encrypted bytes, exactly as the CDN serves them, unlike
    // HashOut, which belongs to the plain data.
    statement.manifestSha256 = OrvelHot::Sha256::Text(v.storedManifest);
    statement.dataSha256 = OrvelHot::Sha256::Text(v.storedData);
    // A patch is named by the HashOut of the version it starts from, which is also its file name
    // on the CDN.
    if (withPatch) statement.patches.emplace_back(v1.HashOut(), OrvelHot::Sha256::Text(patch));
    return statement;
  }
  // `v` with its signed statement, the patch from v1 and its list line (or an empty list).
  void Publish(FakeCdn& to, const Version& v, bool withPatch) const {
    to.Put("m", v.storedManifest);
    to.Put("h", v.storedData);
    // Without a patch the list is emptied, but a patch file served earlier is not removed; it is
    // simply no longer offered.
    to.Put("patch/__list", withPatch ? PatchLine(v1, patch) : "");
    if (withPatch) to.Put("patch/" + v1.HashOut(), patch);
    to.Put(ReleaseStatement::kFileName, StatementOf(v, withPatch).Sign(key));
  }
  // Has to equal the address the launcher builds from its root, because the report's extended text
  // begins with it.
  std::string StatementUrl() const {
    return cdn.BaseUrl() + "/android/" + kHybridId + "/" + ReleaseStatement::kFileName;
  }
};

TEST_F(SignedReleaseTest, AReleaseItsStatementVouchesForIsTakenByPatchOrByFullDownload) {
  StageRun patched = PrepareThenUpdate();
  ASSERT_TRUE(patched.finished);
  EXPECT_TRUE(patched.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  // The statement is read right after the manifest and before the patch list. The data file is not
  // requested, as the patch is enough.
  EXPECT_EQ(cdn.RequestedFiles(),
            (std::vector<std::string>{"m", "release.sig", "patch/__list", "patch/" + v1.HashOut()}));

  // Goes back to v1 and offers no patch, so the same release now has to come as a full download.
  InstallLocal(v1);
  Publish(cdn, v2, false);
  StageRun downloaded = PrepareThenUpdate();
  ASSERT_TRUE(downloaded.finished);
  EXPECT_TRUE(downloaded.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  // The requests of both runs add up, so a count of 1 also confirms that the patched run did not
  // fetch the data.
  EXPECT_EQ(cdn.CountOf("h"), 1u);
}

struct RefusalCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits only.
  const char* name;
  // Makes the CDN serve the bad statement (or data).
  std::function<void(SignedReleaseTest&)> spoil;
  std::string problem;  // as the report's extended text gives it after the statement's URL
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

// Adds the parameter through WithParamInterface because the fixture already derives from a test
// class; TestWithParam would bring in a second one.
struct Refusals : SignedReleaseTest, ::testing::WithParamInterface<RefusalCase> {};

// Spoils the published release, runs the update up to the dialog, notes there that v1 is still the
// local pair, then publishes the good release. The single "TryAgain" must therefore end with v2.
TEST_P(Refusals, AreTheDialogWithItsReportAndKeepThePreviousPair) {
  GetParam().spoil(*this);

  bool keptAtDialog = false;
  std::string message;
  StageRun run = PrepareThenUpdate(1, [&](std::size_t) {
    keptAtDialog = LocalPairIs(v1);
    // Read while the dialog is still shown, as the checks run only after it has been answered.
    message = Dialogs().front().message;
    Publish(cdn, v2, true);  // the CDN is mended: "TryAgain" takes the release
  });

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{kRefused}));
  EXPECT_TRUE(keptAtDialog);
  // Below the code, in the player's language, that nothing was installed.
  EXPECT_EQ(message, std::string(kRefused) + "\n" + Text("release_refused") + "\n" + Text("ClientError"));
  EXPECT_NE(Text("release_refused").find("not installed"), std::string::npos);
  const auto reports = StoredReportDetails();
  // Ends the test on any other count, so reports[0] exists for the two checks that follow.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["e"], kRefused);
  EXPECT_EQ(reports[0]["x"], StatementUrl() + ": " + GetParam().problem);
  EXPECT_TRUE(LocalPairIs(v2));
}

// Takes `cut` characters off the end and appends `add`; `cut` must not exceed the length of the
// text. With 0 and a line feed it only adds a byte.
std::string Spoiled(std::string text, std::size_t cut, const std::string& add) {
  return text.substr(0, text.size() - cut) + add;
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Refusals,
    ::testing::Values(RefusalCase{"Missing", [](auto& t) { t.cdn.Remove(ReleaseStatement::kFileName); },
                                  "the release statement cannot be downloaded"},
                      RefusalCase{"ExtraBytes",
                                  [](auto& t) {
                                    // The signature itself is right here; a single line feed after
                                    // it is enough for a refusal.
                                    t.cdn.Put(ReleaseStatement::kFileName,
                                              Spoiled(t.StatementOf(t.v2, true).Sign(t.key), 0, "\n"));
                                  },
                                  "the release statement has extra bytes after the signature"},
                      RefusalCase{"TruncatedSignature",
                                  [](auto& t) {
                                    t.cdn.Put(ReleaseStatement::kFileName,
                                              Spoiled(t.StatementOf(t.v2, true).Sign(t.key), 21, "\n"));
                                  },
                                  "the release statement has a truncated signature"},
                      RefusalCase{"SignedWithAnotherKey",
                                  [](auto& t) {
                                    // The content fits the release in every field, so only the
                                    // check against the configured key can refuse it.
                                    t.cdn.Put(ReleaseStatement::kFileName,
                                              t.StatementOf(t.v2, true).Sign(Ed25519PrivateKey::Generate()));
                                  },
                                  "the release statement is not signed by the release key"},
                      RefusalCase{"ForAnotherHybridId",
                                  [](auto& t) {
                                    ReleaseStatement other = t.StatementOf(t.v2, true);
                                    // Changed before signing, so the signature verifies and the
                                    // refusal comes from the ID alone. The cases below that alter
                                    // a field work the same way.
                                    other.hybridId = "other_game";
                                    t.cdn.Put(ReleaseStatement::kFileName, other.Sign(t.key));
                                  },
                                  "the release statement is for hybrid ID \"other_game\", not \"hyb42\""},
                      RefusalCase{"ForAnotherRelease",
                                  [](auto& t) {
                                    // This release exists only in its statement; the CDN keeps
                                    // serving the manifest of v2, whose hash then differs.
                                    const Version v3 = MakeVersion({Filler(200, 61)}, {Filler(990, 64)});
                                    t.cdn.Put(ReleaseStatement::kFileName,
                                              t.StatementOf(v3, false).Sign(t.key));
                                  },
                                  "the manifest does not match its release statement"},
                      RefusalCase{"ForAnotherVersionOfTheManifest",
                                  [](auto& t) {
                                    ReleaseStatement other = t.StatementOf(t.v2, true);
                                    // The manifest hash in the statement is still the right one,
                                    // so only the version numbers, 2 and 1, disagree.
                                    other.version = 2;
                                    t.cdn.Put(ReleaseStatement::kFileName, other.Sign(t.key));
                                  },
                                  "the release statement is for version 2, the manifest is version 1"},
                      RefusalCase{"NamingOtherData",
                                  [](auto& t) {
                                    ReleaseStatement other = t.StatementOf(t.v2, false);
                                    other.dataSha256 = OrvelHot::Sha256::Text(t.v1.storedData);
                                    // Publishes without a patch so that the data is downloaded in
                                    // full. It also writes a correct statement, so the bad one has
                                    // to be put afterwards.
                                    t.Publish(t.cdn, t.v2, false);
                                    t.cdn.Put(ReleaseStatement::kFileName, other.Sign(t.key));
                                  },
                                  "the data does not match its release statement"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SignedReleaseTest, TryAgainAfterARefusalReadsFromTheNextRoot) {
  FakeCdn forged{kHybridId};
  forged.Put("m", v2.storedManifest);
  forged.Put("h", v2.storedData);
  forged.Put("patch/__list", "");
  // The files are the real ones of v2, but the statement is signed with a key the launcher does
  // not know.
  forged.Put(ReleaseStatement::kFileName, StatementOf(v2, false).Sign(Ed25519PrivateKey::Generate()));
  launcher->SetRemoteDataRoots({forged.BaseUrl(), cdn.BaseUrl()});

  StageRun run = PrepareThenUpdate(1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{kRefused}));
  // The refused root is asked for nothing beyond its statement. The next root is then read from
  // the manifest on; nothing from the first one is carried over.
  EXPECT_EQ(forged.RequestedFiles(), (std::vector<std::string>{"m", "release.sig"}));
  EXPECT_EQ(cdn.RequestedFiles(),
            (std::vector<std::string>{"m", "release.sig", "patch/__list", "patch/" + v1.HashOut()}));
  EXPECT_TRUE(LocalPairIs(v2));
}

TEST_F(SignedReleaseTest, APatchItsStatementDoesNotNameIsNeverApplied) {
  // The statement names another patch: the patch is not even downloaded.
  ReleaseStatement other = StatementOf(v2, false);
  // The name has the form of a hash but is not that of v1. The list still offers the patch, yet
  // the update passes over it without a dialog and takes the full data.
  other.patches.emplace_back(std::string(32, 'E'), OrvelHot::Sha256::Text(patch));
  cdn.Put(ReleaseStatement::kFileName, other.Sign(key));
  StageRun unnamed = PrepareThenUpdate();
  ASSERT_TRUE(unnamed.finished);
  EXPECT_TRUE(unnamed.dialogs.empty());
  EXPECT_EQ(cdn.CountOf("patch/" + v1.HashOut()), 0u);
  EXPECT_TRUE(LocalPairIs(v2));

  // The statement names the patch with other bytes: the patch's dialog, then the full data.
  InstallLocal(v1);
  other = StatementOf(v2, false);
  // Names the right patch but with the hash of other bytes, so the mismatch can only be found once
  // the patch has been downloaded.
  other.patches.emplace_back(v1.HashOut(), OrvelHot::Sha256::Text(v1.storedData));
  cdn.Put(ReleaseStatement::kFileName, other.Sign(key));
  StageRun mismatched = PrepareThenUpdate(1);
  ASSERT_TRUE(mismatched.finished);
  EXPECT_EQ(mismatched.dialogs, (std::vector<std::string>{"[HT-007] read part2 p failed"}));
  // One request over both runs: the patch is not tried again after its dialog. The data count of 2
  // is one full download for each run.
  EXPECT_EQ(cdn.CountOf("patch/" + v1.HashOut()), 1u);
  EXPECT_EQ(cdn.CountOf("h"), 2u);
  EXPECT_TRUE(LocalPairIs(v2));
}

struct UnsignedBuildTest : SignedReleaseTest {
  // The constructor runs before SetUp, so the configuration is already built without the key.
  UnsignedBuildTest() { configureKey = false; }
};

TEST_F(UnsignedBuildTest, WithoutAReleaseKeyTheStatementIsNeverAskedFor) {
  // If this text were read as a statement it could not pass, so the update succeeding without a
  // dialog confirms the zero count below.
  cdn.Put(ReleaseStatement::kFileName, "not even a statement");

  StageRun run = PrepareThenUpdate();

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  EXPECT_TRUE(LocalPairIs(v2));
  EXPECT_EQ(cdn.CountOf(ReleaseStatement::kFileName), 0u);
}

}  // namespace
}  // namespace launchertest
