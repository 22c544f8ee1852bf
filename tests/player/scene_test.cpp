// Scenes: single and additive loads, the activation held at 0.9, loads by build index, and scenes
// built from descriptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "player/scene/SceneDescription.h"
#include "player/scene/SceneManager.h"
#include "player/scene/ScriptHost.h"
#include "support/TestEngine.h"

using namespace player;

namespace {

// The tests drive SceneManager through static functions, so registrations and the active scene
// belong to no single fixture; that is why they are reset both before and after each test. A test
// starts a load, steps frames on the TestEngine, then looks objects up by name to see what was
// built and what went.
struct SceneTest : ::testing::Test {
  testsupport::TestEngine test;
  // Bound to the engine inside `test`, so `test` must stay declared above it: members are
  // initialized in declaration order.
  Engine& engine = test.Engine();
  // Counts runs of the fixture's "Next" builder. It stays 0 while activation is held, or while
  // another registration of the name answers instead.
  int builds = 0;

  // The order of registration fixes the build indices: "Launcher" is 0 and "Next" is 1, which the
  // test of loads by index relies on.
  void SetUp() override {
    SceneManager::Reset();
    SceneManager::AddBuildScene("Launcher", [](Engine& e) { e.CreateObject("LauncherRoot"); });
    // The builder captures the fixture, so it must not stay registered longer than the fixture
    // lives; the Reset in TearDown takes care of that.
    SceneManager::AddBuildScene("Next", [this](Engine& e) {
      ++builds;
      e.CreateObject("NextRoot");
    });
  }
  void TearDown() override { SceneManager::Reset(); }

  // Returns false if the limit runs out first, so a stuck load fails its ASSERT. Call it only with
  // activation allowed, since a held load is never done.
  bool RunUntilDone(const std::shared_ptr<SceneLoadOperation>& op) {
    return test.RunUntil([&] { return op->IsDone(); }, 5.0);
  }
};

TEST_F(SceneTest, SingleModeReplacesTheSceneButKeepsSurvivors) {
  auto keeper = engine.CreateObject("Keeper");
  // Only the parent is marked to survive; the child shows that the whole subtree is kept with it.
  engine.CreateObject("KeeperChild", keeper.get());
  engine.DontDestroyOnLoad(keeper.get());
  engine.CreateObject("Old");

  auto op = SceneManager::LoadSceneAsync("Next", LoadSceneMode::Single);
  ASSERT_TRUE(op);
  ASSERT_TRUE(RunUntilDone(op));
  test.RunFrame();  // the replaced objects went at the end of the activation frame

  EXPECT_NE(engine.Find("Keeper"), nullptr);
  EXPECT_NE(engine.Find("KeeperChild"), nullptr);
  EXPECT_EQ(engine.Find("Old"), nullptr);
  EXPECT_NE(engine.Find("NextRoot"), nullptr);
  EXPECT_EQ(builds, 1);
  EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Next");
}

TEST_F(SceneTest, AdditiveModeKeepsEveryObject) {
  engine.CreateObject("Old");
  auto op = SceneManager::LoadSceneAsync("Next", LoadSceneMode::Additive);
  ASSERT_TRUE(op);
  ASSERT_TRUE(RunUntilDone(op));
  // Replaced objects go at the end of a frame, so this extra frame gives a wrongly destroyed "Old"
  // time to vanish before the check.
  test.RunFrame();
  EXPECT_NE(engine.Find("Old"), nullptr);
  EXPECT_NE(engine.Find("NextRoot"), nullptr);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "") << "an additive load does not change the active scene";
}

TEST_F(SceneTest, ProgressStopsAtActivationUntilAllowed) {
  engine.CreateObject("Old");
  // No mode is given, and "Old" is gone at the end, so the default is a single load.
  auto op = SceneManager::LoadSceneAsync("Next");
  ASSERT_TRUE(op);
  // Set before the first frame runs; later, the load might already have activated.
  op->allowSceneActivation = false;
  EXPECT_LT(op->Progress(), SceneLoadOperation::kActivationProgress);

  std::vector<float> seen;
  // Sampling goes on well after the load has reached 0.9, so the last value shows that it stays
  // there and not just that it passes by.
  for (int frame = 0; frame < 20; ++frame) {
    test.RunFrame();
    seen.push_back(op->Progress());
  }
  int below = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] < SceneLoadOperation::kActivationProgress) ++below;
    // Equal neighbours are allowed because the held load repeats the same value.
    if (i > 0) EXPECT_GE(seen[i], seen[i - 1]) << "progress went back at frame " << i;
  }
  EXPECT_GE(below, 2) << "the load should take a few frames";
  EXPECT_FLOAT_EQ(seen.back(), SceneLoadOperation::kActivationProgress);
  EXPECT_FALSE(op->IsDone());
  EXPECT_EQ(builds, 0) << "the scene was activated although activation was held";
  // While held, the old scene is untouched: neither the removal nor the build has begun.
  EXPECT_NE(engine.Find("Old"), nullptr);

  op->allowSceneActivation = true;
  // This one frame does it all: it builds the new scene, completes the operation and removes the
  // old objects at its end.
  test.RunFrame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(engine.Find("Old"), nullptr);
  EXPECT_NE(engine.Find("NextRoot"), nullptr);
}

// A routine that waits on the load the way the launcher does: one frame at a time while the
// progress is below 0.9, then it allows the activation and waits for the operation.
class LoadWatcher : public SceneComponent {
 public:
  std::shared_ptr<SceneLoadOperation> op;
  int framesBelow = 0;
  bool finished = false;

  // Counts a frame before sleeping through it, so progress values of 0.3, 0.6 and 0.9 would leave
  // framesBelow at 2. The operation is used without a null check, so "Next" must be registered
  // before this runs.
  Routine Watch() {
    op = SceneManager::LoadSceneAsync("Next");
    op->allowSceneActivation = false;
    while (!op->IsDone()) {
      if (op->Progress() < SceneLoadOperation::kActivationProgress) {
        ++framesBelow;
        co_await NextFrame{};
      } else {
        // Must come before the await: with activation still held, the operation would never finish
        // and neither would the routine.
        op->allowSceneActivation = true;
        co_await *op;
      }
    }
    finished = true;
  }
};

TEST_F(SceneTest, RoutineSeesTheLoadProgressBeforeActivating) {
  auto host = engine.CreateObject("Host");
  // The watched load is a single one. Without this line it would destroy the host with its
  // watcher, and the checks below would read a freed component.
  engine.DontDestroyOnLoad(host.get());
  auto* watcher = host->AddComponent<LoadWatcher>();
  watcher->StartRoutine(watcher->Watch());
  ASSERT_TRUE(test.RunUntil([&] { return watcher->finished; }, 5.0));
  EXPECT_GE(watcher->framesBelow, 2);
  EXPECT_EQ(builds, 1);
}

TEST_F(SceneTest, LoadsByBuildIndexAndRefusesUnknownScenes) {
  EXPECT_EQ(SceneManager::BuildSceneCount(), 2);
  EXPECT_EQ(SceneManager::BuildSceneName(0), "Launcher");
  auto op = SceneManager::LoadSceneAsync(1);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->SceneName(), "Next");
  ASSERT_TRUE(RunUntilDone(op));
  EXPECT_EQ(builds, 1);

  // A scene that cannot be found gives a null operation at once, not one that fails later, so
  // callers must test the pointer.
  EXPECT_EQ(SceneManager::LoadSceneAsync("Missing"), nullptr);
  // With two build scenes the valid indices are 0 and 1; 2 is the first past the end.
  EXPECT_EQ(SceneManager::LoadSceneAsync(2), nullptr);
  EXPECT_EQ(SceneManager::LoadSceneAsync(-1), nullptr);
}

TEST_F(SceneTest, LatestRegistrationOfANameWinsUntilItGoes) {
  int bundled = 0;
  // This hides the build scene of the same name but does not remove it. The id is needed to take
  // this one registration back.
  const auto id = SceneManager::RegisterScene("Next", [&bundled](Engine&) { ++bundled; });
  auto first = SceneManager::LoadSceneAsync("Next", LoadSceneMode::Additive);
  ASSERT_TRUE(RunUntilDone(first));
  EXPECT_EQ(bundled, 1);
  EXPECT_EQ(builds, 0);

  SceneManager::UnregisterScene(id);
  // The same name now reaches the fixture's builder again: builds goes from 0 to 1 and bundled
  // stays at 1.
  auto second = SceneManager::LoadSceneAsync("Next", LoadSceneMode::Additive);
  ASSERT_TRUE(RunUntilDone(second));
  EXPECT_EQ(bundled, 1);
  EXPECT_EQ(builds, 1);
}

TEST_F(SceneTest, DescriptionBuildsNamedObjectsWithComponents) {
  // The second object has an unknown key and an unknown component type. Neither stops the reading
  // or the build.
  const auto scene = SceneDescription::FromJson(R"({"objects":[
      {"name":"GameRoot","components":["ScriptHost"],"children":[{"name":"Hidden","active":false}]},
      {"name":"Second","components":["NoSuchComponent"],"extra":1}]})");
  scene.Build(engine);
  SceneObject* root = engine.Find("GameRoot");
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->GetComponent<ScriptHost>(), nullptr);
  ASSERT_EQ(root->Children().size(), 1u);
  EXPECT_EQ(root->Children()[0]->Name(), "Hidden");
  EXPECT_FALSE(root->Children()[0]->ActiveSelf());
  SceneObject* second = engine.Find("Second");
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->Components().empty()) << "an unknown component type is skipped";

  // The text form reads back as the same objects.
  const auto again = SceneDescription::FromJson(scene.ToJson());
  ASSERT_EQ(again.objects.size(), 2u);
  ASSERT_EQ(again.objects[0].components.size(), 1u);
  EXPECT_EQ(again.objects[0].components[0].type, "ScriptHost");
  EXPECT_FALSE(again.objects[0].children.at(0).active);
}

TEST_F(SceneTest, DescriptionRefusesMalformedText) {
  // Both strings grow in step, one opening and one closing part per round, so the text stays
  // balanced and depth is its only fault. If kMaxDepth were 2, three rounds would give four
  // objects inside one another.
  std::string deep = R"({"name":"n")";
  std::string close = "}";
  for (std::size_t i = 0; i < SceneDescription::kMaxDepth + 1; ++i) {
    deep += R"(,"children":[{"name":"n")";
    close += "]}";
  }
  deep += close;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not JSON", "{\"objects\":["},
      {"no objects list", R"({"things":[]})"},
      {"objects not a list", R"({"objects":{}})"},
      {"object without a name", R"({"objects":[{"components":[]}]})"},
      {"name not a text", R"({"objects":[{"name":3}]})"},
      {"active not a bool", R"({"objects":[{"name":"a","active":"yes"}]})"},
      {"component not a text", R"({"objects":[{"name":"a","components":[1]}]})"},
      {"children not a list", R"({"objects":[{"name":"a","children":{}}]})"},
      {"nested too deep", R"({"objects":[)" + deep + "]}"},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_THROW(SceneDescription::FromJson(text), SceneDescriptionError) << name;
  }
}

}  // namespace
