/*
 * Keeps the process's main Lua state in one static slot and brings it to life through the frame
 * pump. The constructor fills the slot, Start queues the work on that state, and RunStart later
 * opens the libraries and runs the bind functions gathered from the bridge. The queued start holds
 * the state weakly and compares it with the slot, so closing, clearing or replacing the state in
 * between cancels it.
 */
#include "script/lua/LuaServer.h"

#include <string>
#include <utility>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/scene/FramePump.h"
#include "script/lua/LuaError.h"

namespace script {

namespace {

// The bind functions of the three lists, in order; a list whose slot throws is logged and skipped.
std::vector<GlobalBridge::LuaBindFunction> CollectBindFunctions() {
  std::vector<GlobalBridge::LuaBindFunction> functions;
  using Accessor = GlobalBridge::LuaBindList (*)();
  const std::pair<const char*, Accessor> lists[] = {
      {"BindEngine_BindList", &GlobalBridge::BindEngine_BindList},
      {"BindDll_BindList", &GlobalBridge::BindDll_BindList},
      {"BindCustom_BindList", &GlobalBridge::BindCustom_BindList}};
  for (const auto& entry : lists) {
    GlobalBridge::LuaBindList list;
    const Accessor accessor = entry.second;
    if (!player::CallGuarded(entry.first, [&] { list = accessor(); }) || !list) continue;
    // Empty functions are dropped here, so `total` in RunStart counts callable ones only: lists of
    // 2, none and 1 give steps 1 of 3 to 3 of 3.
    for (auto& function : *list)
      if (function) functions.push_back(std::move(function));
  }
  return functions;
}

void RunStart(LuaState& state, bool extendedLibraries, const LuaServer::StepCallback& onStep) {
  if (!state.OpenLibraries(extendedLibraries))
    player::EngineLog::Error("Lua libraries of the state \"" + state.Name() + "\" did not open");
  std::vector<GlobalBridge::LuaBindFunction> functions = CollectBindFunctions();
  const int total = static_cast<int>(functions.size());
  // A bind function or the step callback may close the state, so this is asked before each one.
  for (int i = 0; i < total && !state.IsClosed(); ++i) {
    std::string error;
    if (!state.RunProtected(functions[static_cast<std::size_t>(i)], &error))
      player::EngineLog::Error("Lua bind function " + std::to_string(i + 1) + " of " + std::to_string(total) +
                               " failed: " + error);
    // Failed functions count as done too, so progress can still reach `total`.
    if (onStep) player::CallGuarded("Lua start step", [&] { onStep(i + 1, total); });
  }
}

}  // namespace

std::shared_ptr<LuaState>& LuaServer::Main() {
  static std::shared_ptr<LuaState> main;
  return main;
}

LuaServer::LuaServer() {
  if (std::shared_ptr<LuaState> previous = Main()) previous->Close();
  Main() = LuaState::Create(MAIN_STATE_NAME);
}

std::shared_ptr<LuaState> LuaServer::MainState() {
  return Main();
}

void LuaServer::SetMainState(std::shared_ptr<LuaState> state) {
  // Unlike the constructor and Clear(), this does not close the state it replaces.
  Main() = std::move(state);
}

void LuaServer::Start(StepCallback onStep, std::function<void()> onComplete, bool extendedLibraries) {
  std::shared_ptr<LuaState> state = Main();
  if (!state || state->IsClosed()) throw LuaError("there is no open main Lua state to start");
  std::weak_ptr<LuaState> target = state;
  player::FramePump::Queue(
      [target, onStep = std::move(onStep), onComplete = std::move(onComplete), extendedLibraries] {
        std::shared_ptr<LuaState> started = target.lock();
        if (!started || started->IsClosed() || started != Main()) return true;
        RunStart(*started, extendedLibraries, onStep);
        if (onComplete && !started->IsClosed()) player::CallGuarded("Lua start completion", onComplete);
        return true;
      });
}

void LuaServer::Clear() {
  // The slot is emptied before Close(), so code that runs while the state closes already finds no
  // main state.
  std::shared_ptr<LuaState> state = std::move(Main());
  Main() = nullptr;
  if (state) state->Close();
}

}  // namespace script
