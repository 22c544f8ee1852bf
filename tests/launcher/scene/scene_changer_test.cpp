// The hand-over to the initial scene: the bundle copied out of the package on a first start, a
// bundle already in place used as it is, the activation held until the load reached 0.9, an
// unusable bundle copied again, and a start whose bundle cannot be had.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/HybridStart.h"
#include "player/Application.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/scene/SceneManager.h"
#include "player/scene/ScriptHost.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

using namespace OrvelHybrid;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> BundleWithRoot(const std::string& rootName) {
  player::ObjectDescription root{rootName, true, {"ScriptHost"}, {}};
  player::ResourceBundleWriter writer;
  writer.AddScene(HybridSceneChanger::kInitialSceneName, player::SceneDescription{{root}})
      .AddTextAsset("lua2/main.lua", std::string("-- game"));
  return writer.ToBytes();
}

struct SceneChangerTest : ::testing::Test {
  testsupport::TestEngine test;
  player::Engine& engine = test.Engine();
  testsupport::TempFolder root;
  fs::path package;
  fs::path persistent;
  std::vector<std::string> logs;

  void SetUp() override {
    package = root.Path() / "package";
    persistent = root.Path() / "persistent";
    fs::create_directories(package);
    fs::create_directories(persistent);
    player::Application::Configure({root.Path().string(), package.string(), persistent.string()});
    player::SceneManager::Reset();
    HybridStart::HybridChoose = nullptr;
    HybridSceneChanger::SetLogSink([this](const std::string& line) { logs.push_back(line); });
    engine.CreateObject("LauncherRoot");
  }
  void TearDown() override {
    HybridSceneChanger::SetLogSink({});
    HybridStart::HybridChoose = nullptr;
    HybridSceneChanger::ClearInstance();
    player::SceneManager::Reset();
  }

  static void Put(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  fs::path LocalBundle() const { return persistent / "res_2022_3.62" / "hybrid_initial.orvbundle"; }

  // Runs frames until the changer's object is gone; worker tasks and file reads get real time.
  bool RunUntilChangerGone() {
    return test.RunUntil(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return engine.Find(HybridSceneChanger::kObjectName) == nullptr;
        },
        600.0, 0.05);
  }
  int CountLogsStartingWith(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : logs) n += line.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(SceneChangerTest, FirstStartCopiesTheBundleAndEntersTheInitialScene) {
  const auto bundle = BundleWithRoot("GameRoot");
  Put(package / "hybrid_initial.orvbundle", bundle);
  ASSERT_FALSE(fs::exists(LocalBundle()));

  HybridSceneChanger::Prepare();
  ASSERT_NE(engine.Find("HybridSceneChanger"), nullptr);
  HybridSceneChanger::StartEnterInitial();
  ASSERT_TRUE(RunUntilChangerGone());
  test.RunFrame();

  EXPECT_EQ(HybridSceneChanger::BundlePath(), LocalBundle().string());
  EXPECT_EQ(ReadAll(LocalBundle()), std::string(bundle.begin(), bundle.end()));
  player::SceneObject* game = engine.Find("GameRoot");
  ASSERT_NE(game, nullptr) << "the initial scene was not entered";
  EXPECT_NE(game->GetComponent<player::ScriptHost>(), nullptr);
  EXPECT_EQ(engine.Find("LauncherRoot"), nullptr) << "the launcher scene was not replaced";
  EXPECT_EQ(player::SceneManager::ActiveSceneName(), "InitialScene");
  EXPECT_FALSE(player::SceneManager::HasScene("InitialScene")) << "the bundle was not unloaded";
  EXPECT_EQ(logs.front(), "EnterInitial 1 bundlePath=" + LocalBundle().string());
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 6 sceneAB is null: False"), 1);
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 13 isDone=True progress=1"), 1);

  // A new changer can be made afterwards, and it survives scene loads.
  HybridSceneChanger* next = HybridSceneChanger::Instance();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(engine.SurvivesSceneLoad(engine.Find("HybridSceneChanger")));
}

TEST_F(SceneChangerTest, WaitsFrameByFrameBelowActivationThenActivates) {
  Put(package / "hybrid_initial.orvbundle", BundleWithRoot("GameRoot"));
  HybridSceneChanger::StartEnterInitial();
  ASSERT_TRUE(RunUntilChangerGone());

  // "EnterInitial 12" lines: several below 0.9 (one frame each), then the one at 0.9 that allows
  // the activation, and none after it.
  std::vector<std::string> progress;
  for (const auto& line : logs)
    if (line.rfind("EnterInitial 12 ", 0) == 0) progress.push_back(line);
  ASSERT_GE(progress.size(), 3u);
  const std::string prefix = "EnterInitial 12 isDone=False progress=";
  float last = -1;
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
    ASSERT_EQ(progress[i].rfind(prefix, 0), 0u) << progress[i];
    const float value = std::stof(progress[i].substr(prefix.size()));
    EXPECT_LT(value, 0.9f) << progress[i];
    EXPECT_GT(value, last) << "no frame was waited between " << progress[i] << " and the line before";
    last = value;
  }
  EXPECT_EQ(progress.back(), "EnterInitial 12 isDone=False progress=0.9");
  EXPECT_NE(engine.Find("GameRoot"), nullptr);
}

TEST_F(SceneChangerTest, BundleAlreadyInPlaceIsOpenedUnchanged) {
  Put(package / "hybrid_initial.orvbundle", BundleWithRoot("PackageRoot"));
  const auto placed = BundleWithRoot("PlacedRoot");
  Put(LocalBundle(), placed);

  HybridSceneChanger::StartEnterInitial();
  ASSERT_TRUE(RunUntilChangerGone());
  test.RunFrame();

  EXPECT_NE(engine.Find("PlacedRoot"), nullptr);
  EXPECT_EQ(engine.Find("PackageRoot"), nullptr);
  EXPECT_EQ(ReadAll(LocalBundle()), std::string(placed.begin(), placed.end()));
}

// Nothing to copy: the choice dialog is asked; when it says stop, nothing is opened and the
// launcher stays on its scene with the changer gone.
TEST_F(SceneChangerTest, MissingBundleAsksTheChoiceAndStaysOnTheLauncher) {
  player::EngineLog::SetEcho(false);
  std::vector<std::pair<std::string, std::string>> asked;
  HybridStart::HybridChoose = [&](const std::string& error, std::function<void(bool)> callback,
                                  const std::string& extend) {
    asked.emplace_back(error, extend);
    callback(true);
  };
  HybridSceneChanger::StartEnterInitial();
  const bool gone = RunUntilChangerGone();
  player::EngineLog::SetEcho(true);
  ASSERT_TRUE(gone);

  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "read part1 init bundle failed");
  EXPECT_EQ(asked[0].second, "");
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 6"), 0);
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 12"), 0);
  EXPECT_NE(engine.Find("LauncherRoot"), nullptr);
  EXPECT_FALSE(fs::exists(LocalBundle()));
}

// A bundle in the data folder that cannot be used (damaged, or without the initial scene) would
// fail at every start, since it is copied only when missing: it is removed and copied again from
// the package once, and the scene is entered without a dialog.
TEST_F(SceneChangerTest, UnusableLocalBundleIsCopiedAgainFromThePackage) {
  player::ResourceBundleWriter noScene;
  noScene.AddTextAsset("lua2/main.lua", std::string("-- game"));
  const auto old = BundleWithRoot("OldRoot");
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"truncated", {old.begin(), old.begin() + 7}},
      {"without the initial scene", noScene.ToBytes()},
  };
  const auto good = BundleWithRoot("GameRoot");
  Put(package / "hybrid_initial.orvbundle", good);
  player::EngineLog::SetEcho(false);
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Put(LocalBundle(), bytes);
    int asked = 0;
    HybridStart::HybridChoose = [&](const std::string&, std::function<void(bool)> callback,
                                    const std::string&) {
      ++asked;
      callback(true);
    };
    HybridSceneChanger::StartEnterInitial();
    ASSERT_TRUE(RunUntilChangerGone());
    test.RunFrame();

    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadAll(LocalBundle()), std::string(good.begin(), good.end()));
    EXPECT_NE(engine.Find("GameRoot"), nullptr);
    EXPECT_EQ(player::SceneManager::ActiveSceneName(), "InitialScene");
  }
  player::EngineLog::SetEcho(true);
}

// The package's bundle is damaged too: after the fresh copy fails, the dialog asks; each "TryAgain"
// removes the bundle and copies it again, here once the package holds a good one.
TEST_F(SceneChangerTest, DamagedPackageBundleAsksUntilACopyOpens) {
  const auto good = BundleWithRoot("GameRoot");
  const std::vector<std::uint8_t> damaged(good.begin(), good.begin() + 9);
  Put(package / "hybrid_initial.orvbundle", damaged);
  int asked = 0;
  HybridStart::HybridChoose = [&](const std::string& error, std::function<void(bool)> callback,
                                  const std::string&) {
    EXPECT_EQ(error, "read part1 init bundle failed");
    if (++asked == 2) Put(package / "hybrid_initial.orvbundle", good);
    callback(false);
  };
  player::EngineLog::SetEcho(false);
  HybridSceneChanger::StartEnterInitial();
  const bool gone = RunUntilChangerGone();
  player::EngineLog::SetEcho(true);
  ASSERT_TRUE(gone);
  test.RunFrame();

  EXPECT_EQ(asked, 2);
  // Opened: the first copy, the fresh copy, the copy after each of the two answers.
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 6 sceneAB is null: True"), 3);
  EXPECT_EQ(CountLogsStartingWith("EnterInitial 6 sceneAB is null: False"), 1);
  EXPECT_EQ(ReadAll(LocalBundle()), std::string(good.begin(), good.end()));
  EXPECT_NE(engine.Find("GameRoot"), nullptr);
}

// "TryAgain" repeats the copy: the package file appears while the dialog is up.
TEST_F(SceneChangerTest, TryAgainRepeatsTheCopy) {
  player::EngineLog::SetEcho(false);
  int asked = 0;
  HybridStart::HybridChoose = [&](const std::string&, std::function<void(bool)> callback,
                                  const std::string&) {
    ++asked;
    Put(package / "hybrid_initial.orvbundle", BundleWithRoot("GameRoot"));
    callback(false);
  };
  HybridSceneChanger::StartEnterInitial();
  const bool gone = RunUntilChangerGone();
  player::EngineLog::SetEcho(true);
  ASSERT_TRUE(gone);
  test.RunFrame();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(LocalBundle()));
  EXPECT_NE(engine.Find("GameRoot"), nullptr);
}

}  // namespace
