/*
 * Runs the life of the main Lua state and keeps the scripts it can load. StartInit creates and
 * starts the state; once CanLoad holds, Initiate connects the error handler, sets the global
 * values and opens the script store, which LoadLuaBundle fills from bundles. Lua's module loader
 * and GetBytes both read that store through Find, and Fetch goes on to run the script and keep the
 * table it returns. DestroyLuaState drops the store and the function cache, after which calls are
 * refused until StartInit runs again.
 */
#include "script/LuaManager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "player/EngineLog.h"
#include "player/SceneObject.h"
#include "player/bundle/ResourceBundle.h"
#include "script/lua/LuaError.h"

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
// they are.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A null object becomes nil. Lua gets a weak reference, so a script that holds on to an object
// does not keep it alive.
script::LuaValue LuaValueOf(const ScriptValue& value) {
  return std::visit(
      [](const auto& v) -> script::LuaValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, player::SceneObject*>) {
          if (!v) return std::monostate{};
          return script::LuaSceneObject{v->weak_from_this()};
        } else {
          return v;
        }
      },
      value);
}

// Functions and tables have no counterpart on this side and come back as an empty value. Bytes
// become a string of the same length, zeros included.
ScriptValue ScriptValueOf(const script::LuaValue& value) {
  return std::visit(
      [](const auto& v) -> ScriptValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, script::LuaBytes>) {
          return std::string(v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, script::LuaSceneObject>) {
          return v.Get().get();  // the object lives on with its owner; none once destroyed
        } else if constexpr (std::is_same_v<T, script::LuaFunction> || std::is_same_v<T, script::LuaTable>) {
          return std::monostate{};
        } else {
          return v;
        }
      },
      value);
}

// Gives nullopt for a value of another type, so callers cannot tell a failed call from one that
// returned something else.
template <class T>
std::optional<T> Kept(const script::LuaValue& value) {
  if (const T* kept = std::get_if<T>(&value)) return *kept;
  return std::nullopt;
}

}  // namespace

// "UI/Main" and "ui/main" are equivalent under this order. Comparing as unsigned char puts
// non-ASCII bytes after ASCII ones on platforms where char is signed, too.
bool LuaManager::IgnoreCaseLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

std::shared_ptr<LuaManager> LuaManager::Instance() {
  if (!instance) {
    player::EngineLog::Info("New LuaManager");
    std::shared_ptr<LuaManager> manager(new LuaManager());
    // InstallLoader uses weak_from_this, which works only once a shared_ptr owns the manager, so
    // the constructor could not do this.
    manager->InstallLoader();
    instance = manager;
    GlobalBridge::LuaManager = manager;
  }
  return instance;
}

void LuaManager::ClearInstance() {
  instance.reset();
}

void LuaManager::InstallLoader() {
  std::shared_ptr<script::LuaState> main = MainState();
  // Without a state there is nothing to install on yet; StartInit calls this again when its state
  // has no loader.
  if (!main) return;
  // The loader holds the manager weakly, since a shared pointer would keep it alive for as long as
  // the state has the loader.
  std::weak_ptr<LuaManager> self = weak_from_this();
  main->SetLoader([self](const std::string& moduleName) -> std::optional<Bytes> {
    std::shared_ptr<LuaManager> manager = self.lock();
    if (!manager) return std::nullopt;
    return manager->LoadModule(moduleName);
  });
}

// A name added twice throws and keeps its first value. Values reach Lua in Initiate, so one added
// later waits for the next Initiate.
void LuaManager::AddGlobalValue(const std::string& name, const std::string& value) {
  if (!globalVar) globalVar.emplace();
  if (!globalVar->emplace(name, value).second)
    throw std::invalid_argument("the Lua global value \"" + name + "\" is already added");
}

void LuaManager::ClearGlobalValues() {
  if (globalVar) globalVar->clear();
}

// Until Initiate has opened the store, the name is only queued and Initiate loads it. Afterwards
// the bundle is read at once, and a script whose name is already stored replaces the older one.
void LuaManager::LoadLuaBundle(const std::string& bundleName) {
  if (!luaByteses) {
    waitingBundles.push_back(bundleName);
    return;
  }
  std::shared_ptr<player::ResourceBundle> bundle = GlobalBridge::BundleManager_GetBundle(bundleName);
  if (!bundle) {
    Logger::LogError("No lua bundle for " + bundleName);
    return;
  }
  for (const std::string& assetName : bundle->GetAllAssetNames()) {
    std::shared_ptr<const player::TextAsset> text = bundle->LoadAsset<player::TextAsset>(assetName);
    const std::size_t marker = assetName.find(prefix);
    if (!text || marker == std::string::npos) {
      Logger::LogError("Not a Lua script, skipped: " + assetName + " in " + bundleName);
      continue;
    }
    // The name starts after the prefix and loses only its last extension: with a prefix of "lua/",
    // "assets/lua/ui/main.lua.bytes" would be stored as "ui/main.lua".
    std::string scriptName = assetName.substr(marker + prefix.size());
    if (const std::size_t dot = scriptName.rfind('.'); dot != std::string::npos) scriptName.resize(dot);
    (*luaByteses)[scriptName] = text->Bytes();
  }
  // The scripts are in the store by now, so the bundle itself is no longer needed.
  GlobalBridge::BundleManager_UnloadBundle(bundleName);
}

// A call while a start is under way changes nothing beyond making sure that a state and a loader
// are there. Clearing _destroyed is what lets Usable accept calls again after DestroyLuaState.
void LuaManager::StartInit() {
  if (!MainState()) SetMainState(script::LuaState::Create(MAIN_STATE_NAME));
  _destroyed = false;
  if (!MainState()->HasLoader()) InstallLoader();
  if (state == State::InitLuaState) return;
  // Set before Start, so that a callback that runs inside it is not overwritten: its
  // FinishLuaState must be the last word.
  state = State::InitLuaState;
  Logger::Log("Start init LuaState");
  std::weak_ptr<LuaManager> self = weak_from_this();
  Start(
      nullptr,
      [self] {
        std::shared_ptr<LuaManager> manager = self.lock();
        if (!manager) return;
        manager->state = State::FinishLuaState;
        Logger::Log("Finish init LuaState");
      },
      true);
}

void LuaManager::Initiate() {
  if (!CanLoad()) {
    player::EngineLog::Error(
        "LuaManager Initiate refused: the Lua state has not finished its start (CanLoad is false)");
    return;
  }
  Logger::Log("LuaManager Initiate");
  std::shared_ptr<script::LuaState> main = MainState();
  if (!_errorHandler) _errorHandler = std::make_shared<const LuaErrorHandler>();
  // The state's callback shares ownership of the handler, which therefore lives as long as either
  // needs it.
  main->SetErrorOutput([handler = _errorHandler](const std::string& text) { (*handler)(text); });
  if (globalVar) {
    for (const auto& [name, value] : *globalVar) {
      main->PushString(value);
      main->SetGlobal(name);
    }
  }
  // Must come before the loop below: LoadLuaBundle takes an absent store as a sign to queue, and
  // each name would go straight back to the waiting list. Running Initiate again starts with an
  // empty store.
  luaByteses.emplace();
  // LoadLuaBundles
  const std::vector<std::string> waiting = std::move(waitingBundles);
  waitingBundles.clear();
  for (const std::string& bundleName : waiting) LoadLuaBundle(bundleName);
}

// The pointer leads into the store and is good only until that entry is replaced or the store is
// reset, so the callers copy the bytes at once.
const LuaManager::Bytes* LuaManager::Find(const std::string& name) const {
  if (!luaByteses) return nullptr;
  auto found = luaByteses->find(name);
  return found == luaByteses->end() ? nullptr : &found->second;
}

// Takes the name as stored, with slashes; unlike LoadModule, it neither turns dots into slashes
// nor tries ".lua".
std::optional<LuaManager::Bytes> LuaManager::GetBytes(const std::string& lua) {
  if (const Bytes* bytes = Find(lua)) return *bytes;
  Logger::LogError("No lua in bundle: " + lua);
  return std::nullopt;
}

std::optional<LuaManager::Bytes> LuaManager::LoadModule(const std::string& moduleName) const {
  // require "ui.main" looks for "ui/main" first and then for "ui/main.lua".
  std::string slashed = moduleName;
  std::replace(slashed.begin(), slashed.end(), '.', '/');
  if (const Bytes* bytes = Find(slashed)) return *bytes;
  // A script packed as "ui/main.lua.bytes" is stored as "ui/main.lua".
  if (const Bytes* bytes = Find(slashed + ".lua")) return *bytes;
  Logger::LogError("No lua in bundle: " + slashed);
  return std::nullopt;
}

bool LuaManager::Usable(const char* operation, const std::string& name) const {
  if (!_destroyed && MainState()) return true;
  Logger::LogError(std::string("No Lua state for ") + operation + ": " + name);
  return false;
}

// Callers must have passed Usable first, because the main state is used without a check.
script::LuaResult LuaManager::Run(const Bytes& bytes, const std::string& lua, const char* operation) {
  script::LuaResult result = MainState()->DoBuffer(bytes, lua);
  if (!result.success) Logger::LogError(std::string("Failed to do ") + operation + ": " + lua);
  return result;
}

// Returns the whole result, so a caller can see whether the chunk succeeded; DoFunction keeps just
// the value.
script::LuaResult LuaManager::DoChunk(const Bytes& bytes, const std::string& lua) {
  if (!Usable("LuaState.DoFunction", lua)) return {};
  return Run(bytes, lua, "LuaState.DoFunction");
}

// The function is the one that the chunk returns, not the chunk itself.
std::optional<script::LuaFunction> LuaManager::DoFunction(const Bytes& bytes, const std::string& lua) {
  return Kept<script::LuaFunction>(DoChunk(bytes, lua).value);
}

std::optional<script::LuaTable> LuaManager::DoTable(const Bytes& bytes, const std::string& lua) {
  if (!Usable("LuaState.DoTable", lua)) return std::nullopt;
  return Kept<script::LuaTable>(Run(bytes, lua, "LuaState.DoTable").value);
}

// An unusable state, an unknown name, a script that fails and one that returns no table all give
// nullopt; the log tells them apart, except for the last, which is silent.
std::optional<script::LuaTable> LuaManager::Fetch(const std::string& lua) {
  if (!Usable("Fetch", lua)) return std::nullopt;
  std::optional<Bytes> bytes = GetBytes(lua);
  if (!bytes) {
    Logger::LogError("No lua: " + lua);
    return std::nullopt;
  }
  return DoTable(*bytes, lua);
}

std::optional<script::LuaFunction> LuaManager::GetFunction(const std::string& functionName) {
  if (!Usable("GetFunction", functionName)) return std::nullopt;
  return Kept<script::LuaFunction>(MainState()->GetValue(functionName));
}

script::LuaValue LuaManager::CallMyFuntion(const std::string& functionStr,
                                           const std::vector<script::LuaValue>& args) {
  if (!Usable("CallMyFuntion", functionStr)) return {};
  auto cached = myFunctions.find(functionStr);
  // The result of the lookup is cached even when there is no such function. A global defined or
  // replaced later is therefore not seen under a name already called, until the cache is cleared.
  if (cached == myFunctions.end()) cached = myFunctions.emplace(functionStr, GetFunction(functionStr)).first;
  if (!cached->second) return {};
  const script::LuaFunction function = *cached->second;  // the call may empty the cache
  return MainState()->Call(function, args).value;
}

// Goes through the overload above, so it shares its cache; a function or table returned by the
// script is lost in the conversion.
ScriptValue LuaManager::CallMyFuntion(const std::string& functionStr, const std::vector<ScriptValue>& args) {
  std::vector<script::LuaValue> values;
  values.reserve(args.size());
  for (const ScriptValue& arg : args) values.push_back(LuaValueOf(arg));
  return ScriptValueOf(CallMyFuntion(functionStr, values));
}

// Throws where the other methods log and return nothing, so the caller never gets a null handle.
lua_State* LuaManager::GetMainStateL() {
  std::shared_ptr<script::LuaState> main = MainState();
  if (!main) throw script::LuaError("there is no main Lua state (destroyed)");
  return main->Handle();
}

void LuaManager::LuaGC() {
  if (_destroyed) return;
  if (std::shared_ptr<script::LuaState> main = MainState()) main->Collect();
}

// The global values and the error handler are kept, so the next Initiate applies them to the new
// state.
void LuaManager::DestroyLuaState() {
  if (!MainState()) return;
  Clear();
  luaByteses.reset();
  waitingBundles.clear();
  myFunctions.clear();
  state = State::Unknown;
  _destroyed = true;
}

// Names come without prefix and last extension; the list is empty before Initiate.
std::vector<std::string> LuaManager::ScriptNames() const {
  std::vector<std::string> names;
  if (luaByteses)
    for (const auto& entry : *luaByteses) names.push_back(entry.first);
  return names;
}
