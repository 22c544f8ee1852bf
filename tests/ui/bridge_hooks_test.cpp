// The toolkit's calls into the bridge, against fake managers: sprites report their atlas use in
// order, a label without a bitmap font takes the preferred font and the emoji atlas, a click
// reaches the Lua manager with its object before the handlers, the draw step asks for every
// material's shader without fallback; a hook that throws is logged and the frame goes on.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/assets/Font.h"
#include "player/assets/Texture.h"
#include "player/render/Shader.h"
#include "support/TestEngine.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/DrawStep.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

// Stands in for the bundle manager and keeps each atlas report as text: flag true for atlas "Shop"
// on object "icon" becomes "+Shop@icon", false becomes "-Shop@icon".
struct FakeBundles final : IBundleManager {
  std::vector<std::string> reports;
  bool fail = false;
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string&, player::AssetType) override {
    return nullptr;
  }
  std::shared_ptr<player::ResourceBundle> GetBundle(const std::string&) override { return nullptr; }
  void UnloadBundle(const std::string&) override {}
  void UpdateAtlasCount(bool flag, const std::string& atlas, player::SceneObject* sprite) override {
    reports.push_back(std::string(flag ? "+" : "-") + atlas + "@" + (sprite ? sprite->Name() : "?"));
    // Throws only after recording, so a test can count the calls that failed.
    if (fail) throw std::runtime_error("atlas table broken");
  }
  void UpdateAtlasCount(bool, const std::string&, const std::string&) override {}
};

// Knows a single texture, the emoji atlas, and answers null for other names, so a label ends up
// with it only by asking for exactly that name.
struct FakeResources final : IResManager {
  std::shared_ptr<player::Font> preferred = std::make_shared<player::Font>("Preferred");
  std::shared_ptr<player::Texture> emoji = std::make_shared<player::Texture>("EmojiAtlas.png");
  std::vector<std::string> textures;
  std::shared_ptr<player::Texture> GetTexture(const std::string& name) override {
    textures.push_back(name);
    return name == "EmojiAtlas.png" ? emoji : nullptr;
  }
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string&, player::AssetType) override {
    return nullptr;
  }
  void Clear() override {}
  std::shared_ptr<player::Font> PreferredFont() override { return preferred; }
  void SetPreferredFont(std::shared_ptr<player::Font> font) override { preferred = std::move(font); }
};

// Records each call with its arguments before it optionally throws, and otherwise returns an empty
// value.
struct FakeLua final : ILuaManager {
  std::vector<std::pair<std::string, std::vector<ScriptValue>>> calls;
  bool fail = false;
  ScriptValue CallMyFuntion(const std::string& f, const std::vector<ScriptValue>& args) override {
    calls.emplace_back(f, args);
    if (fail) throw std::runtime_error("lua error in PreClickButton");
    return {};
  }
  void DestroyLuaState() override {}
  lua_State* GetMainStateL() override { return nullptr; }
};

// The bridge is shared by the whole program, so it is cleared before and after each test to keep
// one test's fakes out of the next. Log echo is off only while a test runs.
struct BridgeHooksTest : ::testing::Test {
  void SetUp() override {
    player::EngineLog::SetEcho(false);
    GlobalBridge::Clear();
  }
  void TearDown() override {
    GlobalBridge::Clear();
    player::EngineLog::SetEcho(true);
  }
  testsupport::TestEngine test;
  player::LogCapture log;
};

// A change of atlas while in use gives two reports, the old one released before the new one is
// taken. Going inactive releases the current atlas, and coming back takes whichever name is set by
// then.
TEST_F(BridgeHooksTest, SpritesReportTheirAtlasUseInOrder) {
  auto bundles = std::make_shared<FakeBundles>();
  GlobalBridge::BundleManager = bundles;
  auto object = test.Engine().CreateObject("icon");
  auto* sprite = object->AddComponent<ui::Sprite>();  // enabled with no atlas: nothing to report
  sprite->SetAtlasName("Common");                     // in use: reported as a change from none
  sprite->SetAtlasName("Shop");
  sprite->SetAtlasName("Shop");  // no change
  object->SetActive(false);
  // The name is stored all the same: reactivating below reports "+Bag", and "Shop" was already
  // released when the object went inactive.
  sprite->SetAtlasName("Bag");  // not in use: nothing now
  object->SetActive(true);
  sprite->SetEnabled(false);
  // The disabled sprite has already released "Bag", so destroying its object must not report it a
  // second time.
  test.Engine().Destroy(object.get());
  test.RunFrame();
  EXPECT_EQ(bundles->reports, (std::vector<std::string>{"+Common@icon", "-Common@icon", "+Shop@icon",
                                                        "-Shop@icon", "+Bag@icon", "-Bag@icon"}));
}

TEST_F(BridgeHooksTest, ALabelWithoutBitmapFontTakesThePreferredFontAndTheEmojiAtlas) {
  auto resources = std::make_shared<FakeResources>();
  // The returned handle is dropped at once; the test relies on the engine to keep the object
  // alive.
  auto plain = test.Engine().CreateObject("plain")->AddComponent<ui::Label>();
  auto* bitmap = test.Engine().CreateObject("bitmap")->AddComponent<ui::Label>();
  auto bitmapFont = std::make_shared<player::Font>("Digits", true);
  bitmap->SetBitmapFont(bitmapFont);
  // Set after the labels exist but before their first frame, which shows that the font is fetched
  // at Start and not when the component is added.
  GlobalBridge::ResManager = resources;
  test.RunFrame();  // Start
  EXPECT_EQ(plain->Font(), resources->preferred);
  EXPECT_EQ(bitmap->Font(), bitmapFont);
  // Compared by pointer: it must be the very texture the fake holds.
  EXPECT_EQ(plain->Material().textures.at("_MainTex2"), resources->emoji);

  // No resource manager (or no preferred font): the label keeps none.
  GlobalBridge::ResManager.reset();
  auto* early = test.Engine().CreateObject("early")->AddComponent<ui::Label>();
  test.RunFrame();
  EXPECT_EQ(early->Font(), nullptr);
  EXPECT_TRUE(early->Material().textures.empty());
}

TEST_F(BridgeHooksTest, AClickReachesTheLuaManagerWithItsObjectBeforeTheHandlers) {
  auto lua = std::make_shared<FakeLua>();
  GlobalBridge::LuaManager = lua;
  auto object = test.Engine().CreateObject("ok_button");
  object->AddComponent<ui::Collider>();
  auto* button = object->AddComponent<ui::Button>();
  std::vector<std::string> order;
  button->AddOnClick(
      [&] { order.push_back(lua->calls.empty() ? "handler before hook" : "handler after hook"); });
  ASSERT_TRUE(button->Click());
  // ASSERT stops the test here, since the lines below index into the list.
  ASSERT_EQ(lua->calls.size(), 1u);
  EXPECT_EQ(lua->calls[0].first, "PreClickButton");
  ASSERT_EQ(lua->calls[0].second.size(), 1u);
  // std::get throws if the argument is held as another type, so this checks the type as well as
  // the object.
  EXPECT_EQ(std::get<player::SceneObject*>(lua->calls[0].second[0]), object.get());
  EXPECT_EQ(order, std::vector<std::string>{"handler after hook"});

  // A click that cannot be delivered does not reach Lua either.
  object->GetComponent<ui::Collider>()->SetEnabled(false);
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(lua->calls.size(), 1u);
}

// Both fakes fail on every recorded call. The click must still reach its handler, the sprite must
// go on reporting, and each message must arrive in the log under its hook's own prefix.
TEST_F(BridgeHooksTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
  auto lua = std::make_shared<FakeLua>();
  lua->fail = true;
  auto bundles = std::make_shared<FakeBundles>();
  bundles->fail = true;
  GlobalBridge::LuaManager = lua;
  GlobalBridge::BundleManager = bundles;

  auto object = test.Engine().CreateObject("button");
  object->AddComponent<ui::Collider>();
  auto* button = object->AddComponent<ui::Button>();
  int handled = 0;
  button->AddOnClick([&] { ++handled; });
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(handled, 1);

  auto* sprite = object->AddComponent<ui::Sprite>();
  sprite->SetAtlasName("Broken");
  object->SetActive(false);
  object->SetActive(true);
  test.RunFrames(2);
  // Click and the atlas changes above ran outside any frame, so only the two frames just run are
  // counted.
  EXPECT_EQ(test.Engine().FrameCount(), 2u);
  // Naming the atlas, deactivating and reactivating give "+Broken", "-Broken" and "+Broken"; an
  // earlier failure does not silence later reports.
  EXPECT_EQ(bundles->reports.size(), 3u);
  EXPECT_TRUE(log.Contains("click hook: lua error in PreClickButton"));
  EXPECT_TRUE(log.Contains("sprite atlas report: atlas table broken"));
}

// The failing sprite sits between two good materials, so the test also shows that one failed
// lookup does not stop the walk.
TEST_F(BridgeHooksTest, TheDrawStepAsksForEveryMaterialsShaderWithoutFallback) {
  struct Cache final : IShadersCache {
    std::vector<std::pair<std::string, std::string>> asked;
    std::shared_ptr<player::Shader> Get(const std::string& name, const std::string& fallback) override {
      // Recorded before the throw, so the failed request still appears in the expected list.
      asked.emplace_back(name, fallback);
      if (name == "Broken") throw std::runtime_error("no such shader");
      return std::make_shared<player::Shader>(name);
    }
  };
  auto cache = std::make_shared<Cache>();
  GlobalBridge::ShadersCache = cache;
  auto root = test.Engine().CreateObject("panel");
  auto* label = root->AddComponent<ui::Label>();
  label->Material().shaderName = "UI/Text";
  auto* broken = test.Engine().CreateObject("a", root.get())->AddComponent<ui::Sprite>();
  broken->Material().shaderName = "Broken";
  auto* sprite = test.Engine().CreateObject("b", root.get())->AddComponent<ui::Sprite>();
  sprite->Material().shaderName = "UI/Default";
  auto hidden = test.Engine().CreateObject("hidden", root.get());
  hidden->AddComponent<ui::Sprite>()->Material().shaderName = "Hidden";
  hidden->SetActive(false);

  // The 3 are the panel's label and the sprites on "a" and "b". The failed lookup counts too,
  // while the inactive "hidden" is neither counted nor asked for.
  EXPECT_EQ(ui::DrawStep::Run(*root), 3u);
  // The order is the parent first, then its children as they were created; the empty second string
  // is the missing fallback.
  EXPECT_EQ(cache->asked, (std::vector<std::pair<std::string, std::string>>{
                              {"UI/Text", ""}, {"Broken", ""}, {"UI/Default", ""}}));
  EXPECT_EQ(label->Material().shader->Name(), "UI/Text");
  EXPECT_EQ(sprite->Material().shader->Name(), "UI/Default");
  // A failed lookup leaves the material without a shader.
  EXPECT_EQ(broken->Material().shader, nullptr);
  EXPECT_TRUE(log.Contains("draw step shader lookup: no such shader"));
}

}  // namespace
