// The "hybrid.lua" table driven as a code image drives it: bind functions appended to the lists
// (the base library's among them), globals, a bundle, the start and the ready callback, a chunk,
// a call with text arguments, refusals, and the calls after a destroy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LuaWorld.h"
#include "bridge/GlobalBridge.h"
#include "player/EngineLog.h"
#include "player/bundle/ResourceBundle.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "player/code/CodeImageInterfaces.h"
#include "script/LuaManager.h"
#include "script/ScriptLuaApi.h"
#include "support/TempFolder.h"

extern "C" {
#include <lua.h>
}

namespace {

// One bundle file, handed out by name.
class OneBundle : public IBundleManager {
 public:
  explicit OneBundle(std::string path) : _path(std::move(path)) {}
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string&, player::AssetType) override {
    return nullptr;
  }
  // Any name but "scripts" gives null, as a missing bundle would.
  std::shared_ptr<player::ResourceBundle> GetBundle(const std::string& bundle) override {
    return bundle == "scripts" ? player::ResourceBundle::LoadFromFile(_path) : nullptr;
  }
  // Nothing to release: no bundle is kept here, each request opens the file anew and hands it
  // over.
  void UnloadBundle(const std::string&) override {}
  void UpdateAtlasCount(bool, const std::string&, player::SceneObject*) override {}
  void UpdateAtlasCount(bool, const std::string&, const std::string&) override {}

 private:
  std::string _path;
};

// The table takes plain functions that cannot capture, so what they see goes into globals, which
// SetUp resets for each test.
std::vector<std::string> g_binds;
void EngineBind(void* user, lua_State* L) {
  // Reads the user pointer as text, so this function may only run with a string behind it. The
  // registrations that pass null have to be refused and not merely reported.
  g_binds.push_back(static_cast<const char*>(user));
  lua_pushinteger(L, 7);
  lua_setglobal(L, "fromEngineBind");
}
int g_ready = 0;
void OnReady(void* user) {
  // The flag ends the test's wait; the counter is needed to notice a second call, which the flag
  // would hide.
  ++g_ready;
  *static_cast<bool*>(user) = true;
}

struct ScriptLuaApiTest : ::testing::Test, LuaWorld {
  testsupport::TempFolder folder;
  const HybridLuaApi& api = ScriptLuaApi::Table();

  void SetUp() override {
    g_binds.clear();
    g_ready = 0;
    player::ResourceBundleWriter writer;
    // Greet reads release when it is called, so its answer also shows that the added global
    // reached the state.
    writer.AddTextAsset("lua2/main.lua",
                        std::string("function Greet(who) return 'hello ' .. who .. ' from ' .. release end\n"
                                    "Logger.Log('main loaded') return true"));
    writer.WriteToFile((folder.Path() / "scripts").string());
    GlobalBridge::BundleManager = std::make_shared<OneBundle>((folder.Path() / "scripts").string());
  }

  std::string Call(const char* name, std::vector<const char*> args) {
    // Starts with a text of its own, so an empty result proves that the call wrote to the buffer.
    // The code is 0 even for a missing function or a destroyed state; only the empty text tells
    // these apart from a result.
    char result[64] = "unchanged";
    EXPECT_EQ(api.callFunction(name, args.data(), static_cast<int>(args.size()), result, sizeof result), 0);
    return result;
  }
};

TEST_F(ScriptLuaApiTest, AnImageStartsTheStateAndRunsItsScripts) {
  ScriptLuaApi::Register();
  EXPECT_EQ(player::CodeImageInterfaces::Find(HYBRID_LUA_INTERFACE), &api);
  EXPECT_EQ(api.version, HYBRID_LUA_API_VERSION);
  EXPECT_EQ(api.structSize, sizeof(HybridLuaApi));

  // The base library is bound through a function of the table itself, passed back in as a list
  // entry like any other.
  EXPECT_EQ(api.addBindFunction(HYBRID_LUA_BIND_CUSTOM, api.bindBaseLibrary, nullptr), 0);
  EXPECT_EQ(api.addBindFunction(HYBRID_LUA_BIND_ENGINE, EngineBind, const_cast<char*>("engine")), 0);
  EXPECT_EQ(api.addBindFunction(3, EngineBind, nullptr), -1);
  EXPECT_EQ(api.addBindFunction(HYBRID_LUA_BIND_DLL, nullptr, nullptr), -1);
  EXPECT_EQ(api.addGlobalValue("release", "2"), 0);
  // The manager throws for a name added twice; through this table the refusal arrives as -1, and
  // the greeting further down still ends in 2.
  EXPECT_EQ(api.addGlobalValue("release", "3"), -1);
  api.loadLuaBundle("scripts");
  api.startInit();
  // The callback writes through this address in a later frame, so the variable has to outlive the
  // wait.
  bool ready = false;
  api.whenCanLoad(OnReady, &ready);
  EXPECT_EQ(api.canLoad(), 0);
  EXPECT_EQ(api.initiate(), -1);
  ASSERT_TRUE(test.RunUntil([&] { return ready; }, 1.0));
  // Further frames with CanLoad still true would bring a second call if the callback stayed
  // registered.
  test.RunFrames(2);
  EXPECT_EQ(g_ready, 1);
  EXPECT_EQ(api.canLoad(), 1);
  // Checked before initiate, so the bind functions ran during the start.
  EXPECT_EQ(g_binds, std::vector<std::string>{"engine"});

  ASSERT_EQ(api.initiate(), 0);
  EXPECT_EQ(api.doString("return require 'main'", "boot"), 0);
  EXPECT_EQ(api.doString("return ++", "broken"), -1);
  EXPECT_EQ(Call("Greet", {"you"}), "hello you from 2");
  EXPECT_EQ(Call("Missing", {}), "");
  // The chunk does the checking: a wrong value makes assert raise an error, and doString would
  // then give -1.
  EXPECT_EQ(api.doString("assert(fromEngineBind == 7)", "bound"), 0);

  api.destroyLuaState();
  api.luaGC();
  EXPECT_EQ(Call("Greet", {"you"}), "");
  // After a destroy doString reports the loss with -1, while callFunction still gives 0 with an
  // empty text.
  EXPECT_EQ(api.doString("return 1", "after"), -1);
}

}  // namespace
