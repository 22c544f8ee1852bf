// The repair flow on the player layer with the real launcher: the overlay's repair button, the
// dialog that pauses the game, "yes" deleting the manifest and restarting in its order (the
// script layer's slots recording, one throwing), the launcher scene going straight to scene entry,
// the Lua state destroyed before the restarted script layer starts it again, the dialog closed and
// the unused assets released; and what keeps the restart from happening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/GameMessageBox.h"
#include "dialogs/GameUI.h"
#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/HybridStart.h"
#include "player/FaultInjectingFileSystem.h"
#include "player/SceneObject.h"
#include "player/bundle/ResourceBundle.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/scene/LoadedAssets.h"
#include "player/scene/ScriptHost.h"
#include "ui/Button.h"
#include "ui/OutsideClickMask.h"
#include "ui/ProgressBar.h"

using namespace OrvelHot;
using dialogtest::DialogWorld;
namespace fs = std::filesystem;

namespace {

// The script layer's managers as the restart sees them: each call is written down.
struct RecordingLua final : ILuaManager {
  std::function<void()> onDestroy;
  ScriptValue CallMyFuntion(const std::string&, const std::vector<ScriptValue>&) override { return {}; }
  void DestroyLuaState() override { onDestroy(); }
  lua_State* GetMainStateL() override { return nullptr; }
};
struct RecordingResources final : IResManager {
  std::vector<std::string>* events;
  explicit RecordingResources(std::vector<std::string>* e) : events(e) {}
  std::shared_ptr<player::Texture> GetTexture(const std::string&) override { return nullptr; }
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string&, player::AssetType) override {
    return nullptr;
  }
  void Clear() override { events->push_back("ResManager_Clear"); }
  std::shared_ptr<player::Font> PreferredFont() override { return nullptr; }
  void SetPreferredFont(std::shared_ptr<player::Font>) override {}
};

struct RepairFlowTest : ::testing::Test {
  DialogWorld world;
  std::vector<std::string> events;
  std::weak_ptr<const player::BundleAsset> unusedAsset;

  void SetUp() override {
    // A configuration the launcher's start-up check takes: SSO URLs, the data key and vector and
    // the identity key (values of this test), the support tenant, and the launcher's text tables.
    player::BuildConfiguration::LoadFromText(R"({
        "ssoBaseUrls": ["https://127.0.0.1:9/api2/"],
        "dataKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=", "dataIV": "AAECAwQFBgcICQoLDA0ODw==",
        "identityKey": "0123456789abcdef", "supportAppKey": "test-app-key",
        "supportDomain": "support.test.invalid", "supportAndroidAppId": "test-app-id"})");
    fs::copy(testsupport::SourceTree() / "resources" / "Text", world.folder.Path() / "resources" / "Text",
             fs::copy_options::recursive);
    // Build scene 0, as the desktop player's: the launcher's start component and its bar.
    player::SceneManager::AddBuildScene("Launcher", [](player::Engine& engine) {
      auto uiRoot = engine.CreateObject("UIRoot");
      auto* bar = engine.CreateObject("ProgressBar", uiRoot.get())->AddComponent<ui::ProgressBar>();
      auto launcher = engine.CreateObject("HybridStart");
      launcher->SetActive(false);
      auto* start = launcher->AddComponent<OrvelHybrid::HybridStart>();
      start->_uiRoot = uiRoot.get();
      start->_progressBar = bar;
      launcher->SetActive(true);
    });
    // This process has loaded once: a second start goes straight to scene entry.
    OrvelHybrid::HybridStart::_loadFinished = true;
    player::ResourceBundleWriter initial;
    initial.AddScene(
        OrvelHybrid::HybridSceneChanger::kInitialSceneName,
        player::SceneDescription{{player::ObjectDescription{"GameRoot", true, {"ScriptHost"}, {}}}});
    fs::create_directories(world.persistent / "res_2022_3.62");
    initial.WriteToFile((world.persistent / "res_2022_3.62" / "hybrid_initial.orvbundle").string());
    // The restarted script layer starts its Lua state again when it enters its scene.
    player::ScriptHost::AddEntryHook(
        [this] { events.push_back("StartInit in " + player::SceneManager::ActiveSceneName()); });

    GlobalBridge::PM_DestroyAll = [this] { events.push_back("PaymentManager_DestroyAll"); };
    GlobalBridge::SNC_DestoryAll = [this] {
      events.push_back("SocialNetworkConnector_DestoryAll");
      throw std::runtime_error("the social network connector failed");
    };
    GlobalBridge::GMW_DestroyAll = [this] { events.push_back("GuideManagerWrapper_DestroyAll"); };
    GlobalBridge::ResManager = std::make_shared<RecordingResources>(&events);
    auto lua = std::make_shared<RecordingLua>();
    lua->onDestroy = [this] {
      const bool launcherStarted = world.engine.Find(OrvelHybrid::HybridSceneChanger::kObjectName) != nullptr;
      events.push_back("DestroyLuaState in " + player::SceneManager::ActiveSceneName() +
                       (launcherStarted ? ", launcher started" : ", launcher not started"));
    };
    GlobalBridge::LuaManager = lua;

    // The game's scene before the repair.
    world.engine.CreateObject("Main");
    world.engine.CreateObject("Stage");
    // An asset the game loaded and let go of: released by the restart.
    player::ResourceBundleWriter assets;
    assets.AddTextAsset("lua2/old.lua", std::string("-- old"));
    const std::string assetsPath = (world.folder.Path() / "assets.orvbundle").string();
    assets.WriteToFile(assetsPath);
    player::LoadedAssets::ReleaseUnreferenced();
    auto bundle = player::ResourceBundle::LoadFromFile(assetsPath);
    unusedAsset = bundle->LoadAsset("lua2/old.lua");
    bundle->Unload(false);
    // The repair is noted once when the asset goes.
    world.engine.AddFramePump([this] {
      if (unusedAsset.expired() && !released) {
        released = true;
        events.push_back("assets released in " + player::SceneManager::ActiveSceneName());
      }
    });
  }
  void TearDown() override {
    EXPECT_FALSE(world.Logged("start-up check")) << "the launcher did not start";
    player::ScriptHost::ClearEntryHooks();
    OrvelHybrid::HybridStart::_loadFinished = false;
    OrvelHybrid::HybridSceneChanger::ClearInstance();
  }

  // Places the overlay and opens the repair dialog through its button.
  GameMessageBox* OpenRepairDialog() {
    DialogTemplates::InstantiateFromBundle("GameUI");
    world.test.RunFrame();
    GameUI* overlay = GameUI::Instance();
    if (!overlay) return nullptr;
    if (!overlay->button->ActiveSelf()) {
      overlay->ShowCleanUpBundleUI();  // no manifest, no button: the script layer may still open it
    } else {
      world.ShownNamed("GameUI")->buttons.at(0).button->Click();
    }
    world.test.RunFrame();
    player::SceneObject* dialog = world.engine.Find("GameMessageBox(Clone)");
    return dialog ? dialog->GetComponent<GameMessageBox>() : nullptr;
  }
  ui::DialogView ShownDialog() const { return *world.ShownNamed("GameMessageBox(Clone)"); }
  // Presses "yes" (the second button) and runs until the game entered its scene again.
  bool PressYesAndRunUntilEntered() {
    ShownDialog().buttons.at(1).button->Click();
    return world.test.RunUntil(
        [&] {
          return player::SceneManager::ActiveSceneName() ==
                     OrvelHybrid::HybridSceneChanger::kInitialSceneName &&
                 !world.engine.Find(OrvelHybrid::HybridSceneChanger::kObjectName) &&
                 world.RootsNamed("GameMessageBox(Clone)") == 0;
        },
        60.0);
  }

  bool released = false;
};

const std::vector<std::string> kRestartInOrder = {"PaymentManager_DestroyAll",
                                                  "SocialNetworkConnector_DestoryAll",
                                                  "GuideManagerWrapper_DestroyAll",
                                                  "ResManager_Clear",
                                                  "DestroyLuaState in Launcher, launcher started",
                                                  "assets released in Launcher",
                                                  "StartInit in InitialScene"};

TEST_F(RepairFlowTest, YesDeletesTheManifestAndRestartsStraightIntoTheScene) {
  world.WriteManifest();
  GameMessageBox* dialog = OpenRepairDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 0.0f) << "the dialog pauses the game";
  const ui::DialogView shown = ShownDialog();
  EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(), "s2:clear_res"), shown.lines.end());
  EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(), "s2:gentle_tips"), shown.lines.end());
  ASSERT_EQ(shown.buttons.size(), 2u) << "the third button stays hidden";
  EXPECT_EQ(shown.buttons[0].caption, "s2:no");
  EXPECT_EQ(shown.buttons[1].caption, "s2:yes");

  ASSERT_TRUE(PressYesAndRunUntilEntered());
  world.test.RunFrame();
  EXPECT_EQ(events, kRestartInOrder);
  EXPECT_FALSE(fs::exists(world.ManifestPath()));
  EXPECT_TRUE(world.Logged("the social network connector failed")) << "a throwing step is logged";
  EXPECT_EQ(world.RootsNamed("Main"), 0);
  EXPECT_EQ(world.RootsNamed("Stage"), 0);
  EXPECT_NE(world.engine.Find("GameRoot"), nullptr);
  EXPECT_NE(world.engine.Find("GameUI"), nullptr) << "the overlay survives the restart";
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f);
  EXPECT_FALSE(PausingDialog::RestartUnderWay());
}

TEST_F(RepairFlowTest, WithoutAManifestTheRepairRestartsAllTheSame) {
  ASSERT_NE(OpenRepairDialog(), nullptr);
  ASSERT_TRUE(PressYesAndRunUntilEntered());
  world.test.RunFrame();
  EXPECT_EQ(events, kRestartInOrder);
}

TEST_F(RepairFlowTest, AManifestThatStaysRestartsNothingAndTheDialogStays) {
  const struct {
    const char* name;
    bool folder;  // a folder where the manifest belongs; else the deletion is refused
  } cases[] = {{"a folder", true}, {"a refused deletion", false}};
  for (const auto& c : cases) {
    if (c.folder) {
      fs::create_directories(world.ManifestPath());
    } else {
      fs::remove_all(world.ManifestPath());
      world.WriteManifest();
    }
    player::FaultInjectingFileSystem faults(player::FileSystem::Current());
    player::ScopedFileSystem scope(faults);
    faults.FailNth(player::FileOp::Remove, 1, EACCES, "/manifest_");
    GameMessageBox* dialog = OpenRepairDialog();
    ASSERT_NE(dialog, nullptr) << c.name;
    ShownDialog().buttons.at(1).button->Click();
    world.RunFor(1.0);
    EXPECT_TRUE(events.empty()) << c.name << ": nothing restarted";
    EXPECT_TRUE(fs::exists(world.ManifestPath())) << c.name;
    EXPECT_TRUE(world.Logged("no restart")) << c.name;
    EXPECT_TRUE(world.ShownNamed("GameMessageBox(Clone)")) << c.name << ": the dialog stays";
    EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f) << c.name;
    dialog->Cancel();
    world.test.RunFrame();
    GameUI::Instance()->Destroy();
    world.test.RunFrame();
  }
}

TEST_F(RepairFlowTest, AnOutsideClickResumesTheGameAndRestartsNothing) {
  world.WriteManifest();
  ASSERT_NE(OpenRepairDialog(), nullptr);
  ASSERT_NE(ShownDialog().outsideClick, nullptr);
  ShownDialog().outsideClick->Click();
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f);
  world.RunFor(1.0);
  EXPECT_EQ(world.RootsNamed("GameMessageBox(Clone)"), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(fs::exists(world.ManifestPath()));
}

TEST_F(RepairFlowTest, ALauncherSceneThatCannotLoadKeepsTheDialogAndTheGameRunning) {
  player::SceneManager::Reset();  // no build scene 0
  ASSERT_NE(OpenRepairDialog(), nullptr);
  ShownDialog().buttons.at(1).button->Click();
  world.RunFor(1.0);
  EXPECT_TRUE(world.Logged("cannot be loaded"));
  EXPECT_TRUE(world.ShownNamed("GameMessageBox(Clone)"));
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f);
  EXPECT_FALSE(PausingDialog::RestartUnderWay()) << "a later yes may try again";
  EXPECT_TRUE(events.empty()) << "nothing was torn down for a restart that cannot happen";
  EXPECT_NE(world.engine.Find("Main"), nullptr);
}

TEST_F(RepairFlowTest, DialogsThatDieInASceneLoadLeaveTheGameRunning) {
  player::SceneManager::AddBuildScene("Other",
                                      [](player::Engine& engine) { engine.CreateObject("OtherRoot"); });
  DialogTemplates::InstantiateFromBundle("GameUI");
  world.test.RunFrame();
  GameUI::Instance()->ShowAgeLimitTips();
  world.test.RunFrame();
  ASSERT_TRUE(world.ShownNamed("GameReportMessageBox(Clone)"));
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 0.0f);
  auto load = player::SceneManager::LoadSceneAsync("Other");
  ASSERT_TRUE(world.test.RunUntil([&] { return load->IsDone(); }, 5.0));
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("GameReportMessageBox(Clone)"), 0);
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f);
}

}  // namespace
