// The build's fixed values and path rules: the version text of release and test builds, the
// channel name, the clamped SSO URL index, the local and package paths and their URL forms.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/config/GameConfig.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/ResPathDefine.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;
using Assets::Plugins::GameConfig;

// The path and configuration classes under test keep their values in statics, so each test gets
// its own temporary folders and clock, and SetUp and TearDown reset that shared state. A value
// left behind by one test would otherwise decide the result of the next.
struct BuildConfigTest : ::testing::Test {
  testsupport::TestEngine test;
  testsupport::TempFolder temp;
  fs::path app = temp.Path() / "app";
  fs::path persistent = temp.Path() / "data";

  void SetUp() override {
    player::Application::Configure({app.string(), (app / "package").string(), persistent.string()},
                                   player::RuntimePlatform::LinuxPlayer);
    // InitPaths keeps the first values it sets, so without this reset the paths would still point
    // into an earlier test's temporary folder.
    ResPathDefine::Reset();
  }
  void TearDown() override {
    GameConfig::SetReleseBranch(true);
    GameConfigDefine::ssoUrlIndex = 0;
    player::StoredSettings::DeleteKey("ChannelName");
    player::BuildConfiguration::Reset();
    ResPathDefine::Reset();
    player::Application::SetPlatform(player::RuntimePlatform::LinuxPlayer);
  }
  // Month and day are given as people write them, counted from 1; tm_mon counts from 0, hence the
  // subtraction. Seconds stay 0.
  void SetLocalTime(int month, int day, int hour, int minute) {
    std::tm local{};
    // tm_year counts from 1900, so 124 means 2024. The year never shows in the version text, which
    // carries only month, day, hour and minute.
    local.tm_year = 124;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    test.Clock().SetLocalTime(local);
  }
};

// The suffix is month, day, hour and minute, two digits each: 31 December 23:59 gives 12312359,
// and 3 January 9:05 gives 01030905, which would lose digits without the zero padding.
TEST_F(BuildConfigTest, VersionIsFixedOnReleaseBuildsAndCarriesTheLocalMinuteOtherwise) {
  EXPECT_EQ(GameConfig::Version(), "4.0.87");
  player::LogCapture log;
  GameConfig::SetReleseBranch(false);
  EXPECT_TRUE(log.Contains("ReleseBranch Set  : False"));
  SetLocalTime(12, 31, 23, 59);
  EXPECT_EQ(GameConfig::Version(), "4.0.87.12312359");
  SetLocalTime(1, 1, 0, 0);
  EXPECT_EQ(GameConfig::GetVersion(), "4.0.87.01010000");
  SetLocalTime(1, 3, 9, 5);
  EXPECT_EQ(GameConfig::Version(), "4.0.87.01030905");
}

// A key that was never stored and one stored as empty text both give the default. A single space
// counts as a name and comes back untrimmed.
TEST_F(BuildConfigTest, ChannelNameFallsBackOnlyForAnEmptyStoredText) {
  EXPECT_EQ(GameConfigDefine::GetChannelName(), "orvel_google");
  player::StoredSettings::SetString("ChannelName", "");
  EXPECT_EQ(GameConfigDefine::GetChannelName(), "orvel_google");
  player::StoredSettings::SetString("ChannelName", " ");
  EXPECT_EQ(GameConfigDefine::GetChannelName(), " ");
  player::StoredSettings::SetString("ChannelName", "qa channel");
  EXPECT_EQ(GameConfigDefine::GetChannelName(), "qa channel");
}

// The list has five entries, so -3 is raised to 0 and 9 is lowered to 4. Entries 0 and 4 hold the
// same URL, so only the index written back tells the two clamps apart.
TEST_F(BuildConfigTest, SsoUrlIndexIsClampedIntoTheListAndStoredBack) {
  player::BuildConfiguration::LoadFromText(
      R"({"ssoBaseUrls":["https://a/api2/","https://b:9443/api2/","https://c:9443/api2/",)"
      R"("https://d:9443/api2/","https://a/api2/"]})");
  // Reload takes the list from the loaded configuration, so it has to follow LoadFromText.
  GameConfigDefine::Reload();
  const struct {
    int index;
    std::string url;
    int storedBack;
  } cases[] = {{-3, "https://a/api2/", 0}, {9, "https://a/api2/", 4}, {2, "https://c:9443/api2/", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    GameConfigDefine::ssoUrlIndex = c.index;
    EXPECT_EQ(GameConfigDefine::SERVER_SSO_URL(), c.url);
    EXPECT_EQ(GameConfigDefine::ssoUrlIndex, c.storedBack);
  }
  // Addresses are compared, not contents: both accessors must hand out the same list, not equal
  // copies.
  EXPECT_EQ(&GameConfigDefine::ServerSSOUrls(), &GameConfigDefine::server_SSO_URLs());
}

// Problems come in list order with entries counted from 1. The scheme is matched without regard to
// case, and a URL without a host counts as not https even when it ends in /api2/.
TEST_F(BuildConfigTest, SsoBaseUrlsMustBeHttpsAndEndInApi2) {
  const struct {
    const char* json;
    std::vector<std::string> problems;
  } cases[] = {
      {R"({"ssoBaseUrls":["https://a/api2/","HTTPS://b:9443/api2/"]})", {}},
      {R"({})", {"build configuration has no \"ssoBaseUrls\""}},
      {R"({"ssoBaseUrls":[]})", {"build configuration \"ssoBaseUrls\" lists no URL"}},
      {R"({"ssoBaseUrls":"https://a/api2/"})",
       {"build configuration \"ssoBaseUrls\" must be a list of texts"}},
      {R"({"ssoBaseUrls":["http://a/api2/","https://a/api3/","https:///api2/","file:///api2/"]})",
       {"build configuration \"ssoBaseUrls\" entry 1 is not an https URL",
        "build configuration \"ssoBaseUrls\" entry 2 does not end in \"/api2/\"",
        "build configuration \"ssoBaseUrls\" entry 3 is not an https URL",
        "build configuration \"ssoBaseUrls\" entry 4 is not an https URL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    player::BuildConfiguration::LoadFromText(c.json);
    EXPECT_EQ(GameConfigDefine::ConfigurationProblems(), c.problems);
    // Reload must agree with ConfigurationProblems: it throws exactly for the texts that have a
    // problem.
    if (c.problems.empty()) {
      EXPECT_NO_THROW(GameConfigDefine::Reload());
    } else {
      EXPECT_THROW(GameConfigDefine::Reload(), player::ConfigurationError);
    }
  }
}

TEST_F(BuildConfigTest, LocalResourcePathLiesUnderTheDataFolderAndIsMadeOnce) {
  for (const auto platform : {player::RuntimePlatform::Android, player::RuntimePlatform::LinuxPlayer,
                              player::RuntimePlatform::WindowsPlayer}) {
    SCOPED_TRACE(static_cast<int>(platform));
    // Both the remembered values and the folder go before each pass; otherwise what the first
    // platform made would satisfy the checks for the other two.
    ResPathDefine::Reset();
    fs::remove_all(persistent);
    player::Application::SetPlatform(platform);
    ResPathDefine::InitPaths();
    EXPECT_EQ(ResPathDefine::LocalResPath, persistent.string() + "/res_2022_3.62/");
    EXPECT_TRUE(fs::is_directory(persistent / "res_2022_3.62"));
    EXPECT_EQ(ResPathDefine::InpackBundlePath, "jar:file://" + app.string() + "!/assets/");
  }
  // A second call keeps the first values, whatever the platform says now.
  player::Application::Configure({"/elsewhere", "/elsewhere/package", "/elsewhere/data"});
  // No Reset comes before this call, so the new folders given to Configure must have no effect.
  ResPathDefine::InitPaths();
  EXPECT_EQ(ResPathDefine::LocalResPath, persistent.string() + "/res_2022_3.62/");
  EXPECT_EQ(ResPathDefine::BundleToLocalFile("b"), persistent.string() + "/res_2022_3.62/b");
  EXPECT_EQ(ResPathDefine::ManifestPath(), persistent.string() + "/res_2022_3.62/manifest_");
}

TEST_F(BuildConfigTest, AFolderThatCannotBeMadeIsThrownAndTheNextCallTriesAgain) {
  fs::create_directories(persistent);
  // A plain file with the folder's name makes creating the directory fail.
  std::ofstream(persistent / "res_2022_3.62") << "a file in the way";
  try {
    ResPathDefine::InitPaths();
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find((persistent / "res_2022_3.62").string()), std::string::npos)
        << e.what();
  }
  // The path must stay empty after a failure, since a value kept here would make the next
  // InitPaths take the work as done.
  EXPECT_EQ(ResPathDefine::LocalResPath, "");

  fs::remove(persistent / "res_2022_3.62");
  // The retry succeeds without a Reset in between.
  ResPathDefine::InitPaths();
  EXPECT_TRUE(fs::is_directory(persistent / "res_2022_3.62"));
}

TEST_F(BuildConfigTest, PackageUrlsWorkBeforeInitPathsAndFilePathsBecomeUrlsOffAndroid) {
  EXPECT_EQ(ResPathDefine::BundleToInpackUrl("hybrid_initial"),
            "jar:file://" + app.string() + "!/assets/hybrid_initial.orvbundle");
  // Clears whatever the first URL call may have set, so the manifest path is also asked for from
  // an unset state.
  ResPathDefine::Reset();
  const std::string manifest = ResPathDefine::InpackManifestPath();
  EXPECT_TRUE(manifest.ends_with("!/assets/manifest_in.orvbundle")) << manifest;

  EXPECT_EQ(ResPathDefine::PathToUrl("/data/x"), "file:///data/x");
  player::Application::SetPlatform(player::RuntimePlatform::Android);
  EXPECT_EQ(ResPathDefine::PathToUrl("/data/x"), "/data/x");
}

}  // namespace
