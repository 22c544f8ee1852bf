#pragma once
// The base library's owner of the main Lua state. The script layer drives it in this order:
// Instance(), AddGlobalValue and LoadLuaBundle, StartInit(), wait until CanLoad(), Initiate(),
// then run chunks (DoFunction, DoTable, Fetch, `require`) and call global functions by name
// (CallMyFuntion). Base code reaches it only through GlobalBridge.LuaManager (CallMyFuntion,
// DestroyLuaState, GetMainStateL); the repair flow destroys the state there.
//
// Scripts live in memory, in the script store: text assets of resource bundles whose names hold
// "lua2/", stored under the part after the first "lua2/" without its last extension
// ("…/lua2/ui/main.lua.bytes" is "ui/main.lua"), names compared ignoring ASCII case, a later
// load replacing an earlier script. `require "ui.main"` looks up "ui/main", then "ui/main.lua".
//
// After DestroyLuaState and until the next StartInit the calls that would run Lua (CallMyFuntion,
// GetFunction, DoFunction, DoTable, Fetch) give none with one log line and LuaGC does nothing;
// GetMainStateL raises. Lua errors never reach C++ callers: they go to LuaErrorHandler.
//
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/BridgeManagers.h"
#include "script/LuaErrorHandler.h"
#include "script/lua/LuaServer.h"
#include "script/lua/LuaValue.h"

class LuaManager : public script::LuaServer,
                   public ILuaManager,
                   public std::enable_shared_from_this<LuaManager> {
 public:
  enum class State : std::int32_t { Unknown = 0, InitLuaState = 1, FinishLuaState = 2 };

  // Ordinal comparison of ASCII letters without their case (script names).
  struct IgnoreCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Bytes = std::vector<std::uint8_t>;

  static inline const std::string prefix = "lua2/";

  // The instance; the first use writes "New LuaManager" to the engine log, makes the manager
  // (and with it a new main state) and puts it into GlobalBridge::LuaManager.
  static std::shared_ptr<LuaManager> Instance();
  // Forgets the instance. The bridge slot keeps its share, so that manager lives on there; the
  // next Instance() makes a new one, whose state replaces the main state.
  static void ClearInstance();

  // Throws std::invalid_argument for a name already added.
  void AddGlobalValue(const std::string& name, const std::string& value);
  void ClearGlobalValues();
  void LoadLuaBundle(const std::string& bundleName);
  void StartInit();
  bool CanLoad() const { return state == State::FinishLuaState; }
  // Refused with an error line while the start has not finished (before CanLoad()).
  void Initiate();

  std::optional<Bytes> GetBytes(const std::string& lua);
  std::optional<script::LuaFunction> DoFunction(const Bytes& bytes, const std::string& lua);
  // DoFunction with the chunk's result whatever it is (the same checks and lines).
  script::LuaResult DoChunk(const Bytes& bytes, const std::string& lua);
  std::optional<script::LuaTable> DoTable(const Bytes& bytes, const std::string& lua);
  std::optional<script::LuaTable> Fetch(const std::string& lua);
  std::optional<script::LuaFunction> GetFunction(const std::string& functionName);
  // Calls a global function by name with `args`; its first result, or none. Functions are looked
  // up once: a name that was no function at its first call gives none until DestroyLuaState.
  script::LuaValue CallMyFuntion(const std::string& functionStr, const std::vector<script::LuaValue>& args);
  // The bridge's form: functions and tables do not cross it, so they come back as none.
  ScriptValue CallMyFuntion(const std::string& functionStr, const std::vector<ScriptValue>& args) override;
  std::shared_ptr<script::LuaState> GetMainState() const { return MainState(); }
  // Throws script::LuaError off the main thread and once the state is closed or destroyed.
  lua_State* GetMainStateL() override;
  void LuaGC();
  void DestroyLuaState() override;

  // For the script layer's checks and for tests.
  State CurrentState() const { return state; }
  const std::vector<std::string>& WaitingBundles() const { return waitingBundles; }
  bool HasScriptStore() const { return luaByteses.has_value(); }
  std::vector<std::string> ScriptNames() const;

 private:
  LuaManager() = default;
  void InstallLoader();
  // Whether calls may run Lua; else writes the use-after-destroy line for `operation`.
  bool Usable(const char* operation, const std::string& name) const;
  script::LuaResult Run(const Bytes& bytes, const std::string& lua, const char* operation);
  const Bytes* Find(const std::string& name) const;
  std::optional<Bytes> LoadModule(const std::string& moduleName) const;

  State state = State::Unknown;
  std::vector<std::string> waitingBundles;
  std::optional<std::map<std::string, Bytes, IgnoreCaseLess>> luaByteses;
  std::optional<std::map<std::string, std::string>> globalVar;
  std::map<std::string, std::optional<script::LuaFunction>> myFunctions;
  std::shared_ptr<const LuaErrorHandler> _errorHandler;
  bool _destroyed = false;

  static inline std::shared_ptr<LuaManager> instance;
};
