// The Lua manager on real Lua with bundles written by ResourceBundleWriter: the script store and
// `require`, waiting bundles, globals across a destroy, the start and its frames, the function
// cache, values through the bridge, a click reaching Lua, calls after a destroy, the instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LuaWorld.h"
#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "player/EngineLog.h"
#include "player/bundle/ResourceBundle.h"
#include "player/bundle/ResourceBundleWriter.h"
#include "script/CrashReporter.h"
#include "script/LuaManager.h"
#include "script/lua/LuaError.h"
#include "support/TempFolder.h"

using script::LuaValue;

namespace {

// Opens bundle files from a folder, one fresh open per request, and counts what it is asked.
class FolderBundleManager : public IBundleManager {
 public:
  explicit FolderBundleManager(std::filesystem::path folder) : _folder(std::move(folder)) {}

  std::shared_ptr<player::EngineAsset> GetAsset(const std::string&, player::AssetType) override {
    return nullptr;
  }
  // The request is counted before the file is looked for, so a missing bundle counts too and gives
  // null. A repeated request opens the file again and replaces the share held for the earlier one.
  std::shared_ptr<player::ResourceBundle> GetBundle(const std::string& bundle) override {
    ++gets[bundle];
    const std::filesystem::path path = _folder / bundle;
    if (!std::filesystem::exists(path)) return nullptr;
    _open[bundle] = player::ResourceBundle::LoadFromFile(path.string());
    return _open[bundle];
  }
  void UnloadBundle(const std::string& bundle) override {
    ++unloads[bundle];
    // The index operator adds an empty entry for a name that is not open, so the lookup gives null
    // instead of failing, and the erase below removes that entry again.
    if (auto open = _open[bundle]) open->Unload(false);
    _open.erase(bundle);
  }
  void UpdateAtlasCount(bool, const std::string&, player::SceneObject*) override {}
  void UpdateAtlasCount(bool, const std::string&, const std::string&) override {}

  // Reading a counter with the index operator adds a zero entry, so a test that wants to show that
  // nothing was asked has to use empty() or count().
  std::map<std::string, int> gets;
  std::map<std::string, int> unloads;

 private:
  std::filesystem::path _folder;
  std::map<std::string, std::shared_ptr<player::ResourceBundle>> _open;
};

struct LuaManagerTest : ::testing::Test, LuaWorld {
  testsupport::TempFolder folder;
  // Has to stay below folder: members are built in the order they are declared, and this one takes
  // its path from it.
  std::shared_ptr<FolderBundleManager> bundles = std::make_shared<FolderBundleManager>(folder.Path());
  std::unique_ptr<player::LogCapture> log;

  void SetUp() override {
    GlobalBridge::BundleManager = bundles;
    Logger::SetDebug(true);
    // Started before the test body makes the manager, so that even the line written at its
    // creation can be counted.
    log = std::make_unique<player::LogCapture>();
  }

  // Writes a real bundle file into the temporary folder, where FolderBundleManager finds it under
  // the same name.
  void WriteBundle(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts) {
    player::ResourceBundleWriter writer;
    for (const auto& [asset, text] : texts) writer.AddTextAsset(asset, text);
    writer.WriteToFile((folder.Path() / name).string());
  }

  // Hides the helper of the same name in LuaWorld, so the call must be qualified or it would call
  // itself. ASSERT_TRUE leaves only this function; the calling test goes on after a failure.
  void Ready(LuaManager& manager) { ASSERT_TRUE(LuaWorld::Ready(manager)); }

  // The field of the table the chunk returns.
  static LuaValue Field(LuaManager& manager, const std::string& code, const std::string& field) {
    // If the chunk gives no table the result is none, and the std::get in the calling test then
    // throws instead of passing unnoticed.
    std::optional<script::LuaTable> table = manager.DoTable(Code(code), "check");
    if (!table) return std::monostate{};
    return manager.GetMainState()->GetField(*table, field);
  }

  // Matches a part of the line, not the whole, and ignores the level. A fragment ending in
  // "ui/main" would also count a line about "ui/main.lua".
  int CountLines(const std::string& fragment) const {
    int count = 0;
    for (const auto& [level, line] : log->Lines())
      if (line.find(fragment) != std::string::npos) ++count;
    return count;
  }
};

TEST_F(LuaManagerTest, RequireServesScriptsFromTheStoreAcrossBundles) {
  // The stored name begins after "lua2/" and loses only its last extension:
  // "Assets/Bundles/lua2/ui/main.lua.bytes" becomes "ui/main.lua", while
  // "Assets/Bundles/lua2/common/tag.lua" becomes "common/tag".
  WriteBundle("scripts_a", {{"Assets/Bundles/lua2/ui/main.lua.bytes",
                             "local util = require 'common.util'\n"
                             "return { answer = util.Twice(21), tag = require 'Common.Tag' }"},
                            {"Assets/Bundles/lua2/common/tag.lua", "return 'old'"}});
  WriteBundle("scripts_b", {{"lua2/common/util.lua", "return { Twice = function(x) return 2 * x end }"},
                            {"lua2/COMMON/TAG.lua", "return 'new'"}});
  auto manager = LuaManager::Instance();
  manager->LoadLuaBundle("scripts_a");
  manager->LoadLuaBundle("scripts_b");
  Ready(*manager);

  // Four assets give three names, because the two tags share one entry.
  EXPECT_EQ(manager->ScriptNames(), (std::vector<std::string>{"common/tag", "common/util", "ui/main.lua"}));
  // "ui.main" is stored as "ui/main.lua": the loader tries the slashed name, then it + ".lua".
  EXPECT_EQ(std::get<std::int64_t>(Field(*manager, "return require 'ui.main'", "answer")), 42);
  // Names differing in case are one script, and the later bundle's wins.
  EXPECT_EQ(std::get<std::string>(Field(*manager, "return require 'ui.main'", "tag")), "new");
  EXPECT_TRUE(manager->GetBytes("UI/MAIN.LUA").has_value());
  // require 'ui.main' misses at "ui/main" before it finds "ui/main.lua"; a miss that the second
  // try makes good must not be logged.
  EXPECT_EQ(CountLines("No lua in bundle: "), 0);

  // GetBytes and Fetch keep exact names; a missing module writes one line for the slashed name.
  EXPECT_FALSE(manager->GetBytes("ui/main").has_value());
  EXPECT_EQ(CountLines("No lua in bundle: ui/main"), 1);
  EXPECT_FALSE(manager->Fetch("ui/absent").has_value());
  EXPECT_EQ(CountLines("No lua in bundle: ui/absent"), 1);
  // Fetch adds this line of its own to the one about the bundle, so a failed Fetch leaves two
  // lines.
  EXPECT_EQ(CountLines("No lua: ui/absent"), 1);
  EXPECT_FALSE(manager->DoFunction(Code("return require 'ui.gone'"), "boot").has_value());
  EXPECT_EQ(CountLines("No lua in bundle: ui/gone"), 1);
  // A require that fails is an error of the chunk that called it, so DoFunction also reports the
  // chunk under its own name, "boot".
  EXPECT_EQ(CountLines("Failed to do LuaState.DoFunction: boot"), 1);
}

TEST_F(LuaManagerTest, APrecompiledScriptFromABundleIsRefused) {
  auto compiler = script::LuaState::Create("compiler");
  ASSERT_TRUE(compiler->OpenLibraries(false));
  // string.dump gives the precompiled function as a Lua string that may contain zero bytes. It is
  // therefore kept in a std::string and handed to the writer as a byte vector, not as a C string.
  const std::string bytecode =
      std::get<std::string>(compiler->DoString("return string.dump(function() Ran = true end)", "c").value);
  {
    player::ResourceBundleWriter writer;
    writer.AddTextAsset("lua2/compiled.lua", std::vector<std::uint8_t>(bytecode.begin(), bytecode.end()));
    writer.WriteToFile((folder.Path() / "compiled").string());
  }
  auto manager = LuaManager::Instance();
  manager->LoadLuaBundle("compiled");
  Ready(*manager);
  // With the switch off the handler writes only the switch's name and value, and the refusal
  // message looked for below would not reach the log.
  GlobalBridge::GetSupportFirebase.SetData([] { return true; }, nullptr);
  EXPECT_FALSE(manager->DoFunction(Code("require 'compiled'"), "boot"));
  EXPECT_TRUE(log->Contains("attempt to load a binary chunk (mode is 't')"));
  // Fetch finds the bytes in the store and fails only when they are run, on the DoTable path, so
  // text-only loading has to hold there as well as in require.
  EXPECT_FALSE(manager->Fetch("compiled"));
  EXPECT_EQ(CountLines("Failed to do LuaState.DoTable: compiled"), 1);
  // The dumped function would have set the global Ran, so none here proves that its body was not
  // run by either attempt.
  EXPECT_TRUE(script::IsNone(manager->GetMainState()->GetValue("Ran")));
  EXPECT_TRUE(manager->DoFunction(Code("return print"), "still").has_value());
}

TEST_F(LuaManagerTest, WaitingBundlesAreReadAtInitiateAsOftenAsRequested) {
  WriteBundle("scripts",
              {{"lua2/a.lua", "return 1"}, {"notes/readme.txt", "no marker"}, {"lua2/b.lua", "return 2"}});
  {
    player::ResourceBundleWriter writer;
    writer.AddTextAsset("lua2/c.lua", std::string("return 3"));
    // The scene has the "lua2/" marker in its name but holds no text, so the name alone must not
    // be enough to take an asset for a script.
    writer.AddScene("lua2/scene", player::SceneDescription{});
    writer.WriteToFile((folder.Path() / "mixed").string());
  }
  auto manager = LuaManager::Instance();
  // Requested twice on purpose: the waiting list keeps duplicates, and each entry opens and
  // unloads the bundle once. That is why the line about readme.txt is expected twice further down.
  manager->LoadLuaBundle("scripts");
  manager->LoadLuaBundle("scripts");
  manager->LoadLuaBundle("nope");
  manager->StartInit();
  // The start is complete at this point, and still the bundles wait; reading them is left to
  // Initiate.
  ASSERT_TRUE(test.RunUntil([&] { return manager->CanLoad(); }, 1.0));
  EXPECT_EQ(manager->WaitingBundles(), (std::vector<std::string>{"scripts", "scripts", "nope"}));
  EXPECT_TRUE(bundles->gets.empty()) << "nothing is read before Initiate";

  manager->Initiate();
  EXPECT_TRUE(manager->WaitingBundles().empty());
  EXPECT_EQ(bundles->gets["scripts"], 2);
  EXPECT_EQ(bundles->unloads["scripts"], 2);
  EXPECT_EQ(CountLines("No lua bundle for nope"), 1);
  // A bundle that could not be opened must not be unloaded either.
  EXPECT_EQ(bundles->unloads.count("nope"), 0u);
  EXPECT_EQ(CountLines("Not a Lua script, skipped: notes/readme.txt in scripts"), 2);

  // Once the store exists a bundle is read at once; an asset that is no text asset is skipped.
  manager->LoadLuaBundle("mixed");
  // No frame and no second Initiate lies between the request and this check, so the read happened
  // inside LoadLuaBundle.
  EXPECT_EQ(bundles->gets["mixed"], 1);
  EXPECT_EQ(manager->ScriptNames(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(CountLines("Not a Lua script, skipped: lua2/scene in mixed"), 1);
}

TEST_F(LuaManagerTest, GlobalsAreSetAgainAfterADestroyAndCallsGiveNoneMeanwhile) {
  WriteBundle("scripts", {{"lua2/boot.lua", "return { release = release, version = appVersion }"}});
  auto manager = LuaManager::Instance();
  manager->AddGlobalValue("release", "2");
  manager->AddGlobalValue("appVersion", "1.0.3");
  // A name can be added only once. The refused call leaves the first value in place, as the "2"
  // read from boot further down shows.
  EXPECT_THROW(manager->AddGlobalValue("release", "3"), std::invalid_argument);
  manager->LoadLuaBundle("scripts");
  Ready(*manager);
  std::optional<script::LuaTable> boot = manager->Fetch("boot");
  ASSERT_TRUE(boot);
  EXPECT_EQ(std::get<std::string>(manager->GetMainState()->GetField(*boot, "release")), "2");

  manager->DestroyLuaState();
  EXPECT_EQ(manager->CurrentState(), LuaManager::State::Unknown);
  // The script store goes with the state, so bundles have to be requested again after a destroy,
  // whereas the added globals stay with the manager.
  EXPECT_FALSE(manager->HasScriptStore());
  // The table handle outlives its state and must be able to say so; code that keeps one across a
  // destroy has to ask before using it.
  EXPECT_FALSE(boot->IsAlive());
  log->Clear();
  struct Case {
    const char* line;
    std::function<bool()> givesNone;
  };
  // The lambdas run in the loop below, when the state is already gone. Each call has to come back
  // empty-handed with exactly one line in the log, and not throw.
  const Case cases[] = {
      {"No Lua state for CallMyFuntion: Main",
       [&] { return script::IsNone(manager->CallMyFuntion("Main", std::vector<LuaValue>{})); }},
      {"No Lua state for GetFunction: Main", [&] { return !manager->GetFunction("Main"); }},
      {"No Lua state for LuaState.DoFunction: f",
       [&] { return !manager->DoFunction(Code("return print"), "f"); }},
      {"No Lua state for LuaState.DoTable: t", [&] { return !manager->DoTable(Code("return {}"), "t"); }},
      {"No Lua state for Fetch: boot", [&] { return !manager->Fetch("boot"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(c.givesNone());
    EXPECT_EQ(CountLines(c.line), 1);
  }
  // Without a state the collection returns quietly, while asking for the native handle throws
  // instead of giving null.
  manager->LuaGC();
  EXPECT_THROW(manager->GetMainStateL(), script::LuaError);
  EXPECT_THROW(GlobalBridge::LuaManager_GetMainStateL(), script::LuaError);

  // A bundle requested meanwhile waits; the kept globals are set in the new state.
  manager->LoadLuaBundle("scripts");
  Ready(*manager);
  boot = manager->Fetch("boot");
  ASSERT_TRUE(boot);
  EXPECT_EQ(std::get<std::string>(manager->GetMainState()->GetField(*boot, "version")), "1.0.3");
  EXPECT_NE(manager->GetMainStateL(), nullptr);
}

TEST_F(LuaManagerTest, TheStartFinishesInALaterFrameAndRunsOnceAtATime) {
  auto manager = LuaManager::Instance();
  // The second call arrives while the first start is still under way and must not begin another:
  // after the frame, the start and finish lines have each been written once.
  manager->StartInit();
  manager->StartInit();
  EXPECT_EQ(manager->CurrentState(), LuaManager::State::InitLuaState);
  EXPECT_FALSE(manager->CanLoad());
  // Initiate before CanLoad is refused and creates nothing.
  manager->Initiate();
  EXPECT_FALSE(manager->HasScriptStore());
  EXPECT_EQ(CountLines("LuaManager Initiate refused"), 1);
  // StartInit only begins the work and the next frame completes it, so code that needs the scripts
  // has to wait for CanLoad.
  test.RunFrame();
  EXPECT_TRUE(manager->CanLoad());
  EXPECT_EQ(CountLines("Start init LuaState"), 1);
  EXPECT_EQ(CountLines("Finish init LuaState"), 1);
  // A finished start starts again.
  manager->StartInit();
  EXPECT_FALSE(manager->CanLoad());
  test.RunFrame();
  EXPECT_TRUE(manager->CanLoad());
  // The log is not cleared in between, so two lines mean one for each completed start.
  EXPECT_EQ(CountLines("Finish init LuaState"), 2);
}

TEST_F(LuaManagerTest, AFunctionLookedUpOnceStaysNoneUntilTheStateIsDestroyed) {
  auto manager = LuaManager::Instance();
  Ready(*manager);
  // CallMyFuntion remembers the result of its lookup, even a miss. A function called by name
  // before its script has run therefore stays out of reach for the rest of that state.
  EXPECT_TRUE(script::IsNone(manager->CallMyFuntion("Late", std::vector<LuaValue>{})));
  ASSERT_TRUE(manager->DoFunction(Code("function Late() return 'here' end return Late"), "late"));
  // GetFunction finds the global, which shows that it exists and that only the remembered miss
  // makes the next call give none.
  EXPECT_TRUE(manager->GetFunction("Late").has_value());
  EXPECT_TRUE(script::IsNone(manager->CallMyFuntion("Late", std::vector<LuaValue>{})));
  // The remembered lookups are dropped with the state. Late itself is lost as well and has to be
  // defined again.
  manager->DestroyLuaState();
  Ready(*manager);
  ASSERT_TRUE(manager->DoFunction(Code("function Late() return 'here' end return Late"), "late"));
  EXPECT_EQ(std::get<std::string>(manager->CallMyFuntion("Late", std::vector<LuaValue>{})), "here");
}

TEST_F(LuaManagerTest, ValuesCrossTheBridgeBothWays) {
  auto manager = LuaManager::Instance();
  Ready(*manager);
  // math.type answers "integer" or "float" for numbers and nil for anything else, where type takes
  // over. Kind can thus tell 7 from 7.0, which type alone would both call "number".
  ASSERT_TRUE(manager->DoFunction(Code("function Echo(v) return v end\n"
                                       "function Kind(v) return math.type(v) or type(v) end\n"
                                       "function MakeTable() return {} end\n"
                                       "return Echo"),
                                  "values"));
  // The cases hold only the raw pointer, so this owner has to live until the loop is over.
  auto object = test.Engine().CreateObject("Panel");
  const std::vector<std::pair<ScriptValue, std::string>> cases = {
      {std::monostate{}, "nil"},    {true, "boolean"},          {std::int64_t{7}, "integer"}, {0.5, "float"},
      {std::string("t"), "string"}, {object.get(), "userdata"},
  };
  for (const auto& [value, kind] : cases) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(std::get<std::string>(GlobalBridge::LuaManager_CallMyFuntion("Kind", {value})), kind);
    // Comparing the values also compares which type they hold, so an integer that came back as a
    // float would fail here.
    EXPECT_EQ(GlobalBridge::LuaManager_CallMyFuntion("Echo", {value}), value);
  }
  // A call gives its first result only.
  ASSERT_TRUE(manager->DoFunction(Code("function Two() return 'first', 'second' end return Two"), "two"));
  EXPECT_EQ(std::get<std::string>(GlobalBridge::LuaManager_CallMyFuntion("Two", {})), "first");
  // Tables and functions do not cross the bridge; the manager's own call gives them.
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(GlobalBridge::LuaManager_CallMyFuntion("MakeTable", {})));
  EXPECT_TRUE(
      std::holds_alternative<script::LuaTable>(manager->CallMyFuntion("MakeTable", std::vector<LuaValue>{})));
}

TEST_F(LuaManagerTest, AClickReachesPreClickButtonWithAnObjectThatDies) {
  auto manager = LuaManager::Instance();
  Ready(*manager);
  // last keeps the object itself, clicks only a copy of its name. After the destroy FirstClick can
  // still answer, while UseLast has to go through the dead object.
  ASSERT_TRUE(
      manager->DoFunction(Code("clicks = {}\n"
                               "function PreClickButton(obj) last = obj clicks[#clicks + 1] = obj.name end\n"
                               "function LastAlive() return last:IsAlive() end\n"
                               "return PreClickButton"),
                          "ui/click"));
  auto button = test.Engine().CreateObject("RepairButton");
  const auto call = [&](const char* name) { return manager->CallMyFuntion(name, std::vector<LuaValue>{}); };
  ASSERT_TRUE(manager->DoFunction(Code("function FirstClick() return clicks[1] end\n"
                                       "function UseLast() return last.name end\n"
                                       "return FirstClick"),
                                  "ui/query"));
  // What the toolkit's click sound does for every click.
  GlobalBridge::LuaManager_CallMyFuntion("PreClickButton", {button.get()});
  EXPECT_EQ(std::get<std::string>(call("FirstClick")), "RepairButton");
  EXPECT_EQ(std::get<bool>(call("LastAlive")), true);

  // The object is destroyed, a frame runs and the test gives up its own share, so Lua is left with
  // a reference to something that is gone. IsAlive has to answer false then and not raise an
  // error.
  test.Engine().Destroy(button.get());
  test.RunFrame();
  button.reset();
  EXPECT_EQ(std::get<bool>(call("LastAlive")), false);
  // Using the dead object is a Lua error: none for the caller, the handler's lines, a usable state.
  log->Clear();
  EXPECT_TRUE(script::IsNone(call("UseLast")));
  // The switch is not set here, so the handler writes just its name and value; one line with the
  // name means that it ran once.
  EXPECT_EQ(CountLines("FireBaseAnalytics.SupportFirebase"), 1);
  EXPECT_EQ(std::get<std::string>(call("FirstClick")), "RepairButton");
}

TEST_F(LuaManagerTest, TheInstanceIsMadeOnceAndAFreshOneTakesTheMainStateOver) {
  std::shared_ptr<LuaManager> first = LuaManager::Instance();
  EXPECT_EQ(LuaManager::Instance(), first);
  EXPECT_EQ(CountLines("New LuaManager"), 1);
  EXPECT_EQ(GlobalBridge::LuaManager, first);
  // Keeping this share lets the test ask the state whether it is closed after its manager has
  // gone. It also keeps the address from being used again, so the later comparison with the new
  // state is meaningful.
  std::shared_ptr<script::LuaState> firstState = first->GetMainState();

  // A weak pointer, because a shared one would keep the first manager alive and spoil the check
  // that it expires.
  std::weak_ptr<LuaManager> forgotten = first;
  first.reset();
  LuaManager::ClearInstance();
  EXPECT_FALSE(forgotten.expired()) << "the bridge slot keeps its share";
  EXPECT_EQ(GlobalBridge::LuaManager, forgotten.lock());

  // The new manager takes the bridge slot, and with that the last share of the first one is
  // dropped.
  std::shared_ptr<LuaManager> second = LuaManager::Instance();
  EXPECT_NE(second, forgotten.lock());
  EXPECT_EQ(CountLines("New LuaManager"), 2);
  EXPECT_EQ(GlobalBridge::LuaManager, second);
  EXPECT_TRUE(forgotten.expired());
  // One main state per process: the new manager's server closed the first one's.
  EXPECT_TRUE(firstState->IsClosed());
  EXPECT_NE(second->GetMainState(), firstState);
  Ready(*second);
  EXPECT_TRUE(second->DoFunction(Code("return print"), "f").has_value());
}

}  // namespace
