#pragma once
// The Lua binding's server: the owner of the process's one main state and of its start.
//
// Building a server makes a new main state named "main" and closes the one before it: there is
// one main state per process, and a second server takes it over. The state itself is static, so
// it outlives the server object that made it until Clear() or the next server.
//
// Start() runs in a later frame through the frame pump, never inside the call: it opens the
// libraries of the flag (docs/lua-binding.md), then runs the bind functions of
// GlobalBridge::BindEngine_BindList, BindDll_BindList and BindCustom_BindList, in that order, each
// with the native handle in a protected call. A list that is none is skipped; a bind function
// that throws or raises a Lua error is logged and the rest still run. Then the completion runs.
// A start whose state was closed or replaced meanwhile is dropped without its completion.
//
// Main thread only; Start() needs a current engine.
#include <functional>
#include <memory>

#include "script/lua/LuaState.h"

namespace script {

class LuaServer {
 public:
  static constexpr const char* MAIN_STATE_NAME = "main";

  LuaServer();
  virtual ~LuaServer() = default;
  LuaServer(const LuaServer&) = delete;
  LuaServer& operator=(const LuaServer&) = delete;

  // The process's main state; none after Clear().
  static std::shared_ptr<LuaState> MainState();
  static void SetMainState(std::shared_ptr<LuaState> state);

  // Called after each bind function with the number run so far and the number there are.
  using StepCallback = std::function<void(int done, int total)>;
  // Throws LuaError when there is no open main state.
  void Start(StepCallback onStep, std::function<void()> onComplete, bool extendedLibraries);
  // Closes the main state and forgets it.
  void Clear();

 private:
  static std::shared_ptr<LuaState>& Main();
};

}  // namespace script
