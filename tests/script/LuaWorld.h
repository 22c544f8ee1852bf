#pragma once
// The process-wide pieces a script test touches, fresh for each test and put back after it: an
// engine on virtual time, the bridge's slots, the Lua manager's instance and the main state, the
// bind functions of the code-image table, the crash reporter, the log's debug switch and echo.
#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "player/EngineLog.h"
#include "script/CrashReporter.h"
#include "script/LuaManager.h"
#include "script/ScriptLuaApi.h"
#include "support/TestEngine.h"

struct LuaWorld {
  testsupport::TestEngine test;

  LuaWorld() {
    player::EngineLog::SetEcho(false);
    GlobalBridge::Clear();
  }
  ~LuaWorld() {
    LuaManager::ClearInstance();
    ScriptLuaApi::ClearBindLists();
    GlobalBridge::Clear();
    script::LuaServer::SetMainState(nullptr);
    CrashReporter::SetCurrent(nullptr);
    Logger::SetDebug(false);
    player::EngineLog::SetEcho(true);
  }
  LuaWorld(const LuaWorld&) = delete;
  LuaWorld& operator=(const LuaWorld&) = delete;

  // StartInit, the frames until CanLoad, Initiate.
  bool Ready(LuaManager& manager) {
    manager.StartInit();
    if (!test.RunUntil([&] { return manager.CanLoad(); }, 1.0)) return false;
    manager.Initiate();
    return true;
  }

  static LuaManager::Bytes Code(const std::string& text) {
    return LuaManager::Bytes(text.begin(), text.end());
  }
};
