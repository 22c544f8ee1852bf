// The base library's bind function, run by the start from a bind list: the log and the bridge's
// Lua accessors from a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LuaWorld.h"
#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "player/EngineLog.h"
#include "script/BaseLuaBindings.h"
#include "script/lua/LuaServer.h"

namespace {

// Scripts here run against the real base library bindings and are checked from C++ through the
// captured log and the bridge's slots. SetUp puts BaseLuaBindings::Bind in the custom bind list,
// starts a server and runs one frame, since Start only queues the binding; a script run before
// that frame would find none of the names. The server is destroyed before LuaWorld's destructor
// drops the main state and clears the bridge.
struct BaseLuaBindingsTest : ::testing::Test, LuaWorld {
  std::unique_ptr<script::LuaServer> server;

  void SetUp() override {
    GlobalBridge::GetBindList_Custom = []() -> GlobalBridge::LuaBindList {
      return std::vector<GlobalBridge::LuaBindFunction>{&BaseLuaBindings::Bind};
    };
    server = std::make_unique<script::LuaServer>();
    server->Start(nullptr, nullptr, false);
    test.RunFrame();
  }

  // The success flag is dropped: a failed chunk leaves a none value, and the caller's std::get
  // then throws and fails the test.
  script::LuaValue Run(const std::string& code) {
    return script::LuaServer::MainState()->DoString(code, "bind").value;
  }
};

TEST_F(BaseLuaBindingsTest, ScriptsWriteTheSwitchableLog) {
  player::LogCapture log;
  Run("Logger.Log('before the switch')");
  Logger::SetDebug(true);
  Run("Logger.Log('hello', 'ignored') Logger.LogWarning(1.5) Logger.LogError(false) Logger.Log({})");
  // The text logged before the switch is missing, and the first entry is the announcement of the
  // switch, not script output. The second argument 'ignored' is dropped, and a table is logged by
  // its type name.
  std::vector<std::pair<player::LogLevel, std::string>> expected = {
      {player::LogLevel::Info, "<color=yellow> Game Open LOG True </color>"},
      {player::LogLevel::Info, "hello"},
      {player::LogLevel::Warning, "1.5"},
      {player::LogLevel::Error, "false"},
      {player::LogLevel::Info, "table"},
  };
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(BaseLuaBindingsTest, ScriptsReachTheBridgeAccessorsForLua) {
  EXPECT_EQ(std::get<bool>(Run("return GlobalBridge.Lua_ArabDisplay()")), false);
  bool stored = false;
  GlobalBridge::ArabDisplay.SetData([&] { return stored; }, [&](bool v) { stored = v; });
  Run("GlobalBridge.SetLua_ArabDisplay(true)");
  EXPECT_TRUE(stored);
  EXPECT_EQ(std::get<bool>(Run("return GlobalBridge.Lua_ArabDisplay()")), true);
  EXPECT_EQ(std::get<std::string>(Run("return GlobalBridge.Lua_GetSHA256Hash('abc')")), "");
  // The accessor reads the slot at each call, so a function set after the binding is picked up.
  GlobalBridge::GetSHA256Hash = [](const std::string& text) { return "hash of " + text; };
  EXPECT_EQ(std::get<std::string>(Run("return GlobalBridge.Lua_GetSHA256Hash('abc')")), "hash of abc");
  // Because pcall calls the setter directly, no script line is put before the message.
  EXPECT_EQ(std::get<std::string>(Run("return select(2, pcall(GlobalBridge.SetLua_ArabDisplay, 'yes'))")),
            "SetLua_ArabDisplay takes a boolean");
}

}  // namespace
