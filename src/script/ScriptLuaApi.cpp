/*
 * Forwards plain C calls from code images to the one LuaManager and collects the images' bind
 * functions for the bridge. Each entry runs its body inside kCalls.Guarded, which keeps C++
 * exceptions from crossing the C boundary. Bind functions land in per-list vectors that the bridge
 * slots read when the start asks for them, so they have to be appended before that start runs.
 * WhenCanLoad polls through the frame pump; the other entries call straight through.
 */
#include "script/ScriptLuaApi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/code/CodeImageInterfaces.h"
#include "player/code/CodeImageTableCalls.h"
#include "player/scene/FramePump.h"
#include "script/BaseLuaBindings.h"
#include "script/LuaManager.h"

namespace {

constexpr player::CodeImageTableCalls kCalls{"hybrid.lua"};
constexpr int kOk = player::CodeImageTableCalls::kOk;
constexpr int kRefused = player::CodeImageTableCalls::kRefused;

// The bind functions appended through the table, per list.
std::array<std::vector<GlobalBridge::LuaBindFunction>, 3>& BindLists() {
  static std::array<std::vector<GlobalBridge::LuaBindFunction>, 3> lists;
  return lists;
}

std::function<GlobalBridge::LuaBindList()>& BindSlot(int list) {
  switch (list) {
    case HYBRID_LUA_BIND_ENGINE:
      return GlobalBridge::GetBindList_Engine;
    case HYBRID_LUA_BIND_DLL:
      return GlobalBridge::GetBindList_Dll;
    default:
      return GlobalBridge::GetBindList_Custom;
  }
}

int AddBindFunction(int list, HybridLuaBindFunction fn, void* user) {
  return kCalls.Guarded("addBindFunction", [&] {
    if (list < HYBRID_LUA_BIND_ENGINE || list > HYBRID_LUA_BIND_CUSTOM)
      return kCalls.Refuse("addBindFunction: no bind list " + std::to_string(list));
    if (!fn) return kCalls.Refuse("addBindFunction: no function");
    auto& functions = BindLists()[static_cast<std::size_t>(list)];
    functions.emplace_back([fn, user](lua_State* L) { fn(user, L); });
    // Assigning the slot replaces whatever accessor it held. The lambda reads the vector when it
    // is called and returns a copy, so it includes functions appended later, and the receiver may
    // move functions out of what it gets.
    BindSlot(list) = [list]() -> GlobalBridge::LuaBindList {
      return BindLists()[static_cast<std::size_t>(list)];
    };
    return kOk;
  });
}

// An image may also call it itself, from C: nothing is thrown out of it.
void BindBaseLibrary(void* /*user*/, lua_State* L) {
  kCalls.Guarded("bindBaseLibrary", [&] {
    BaseLuaBindings::Bind(L);
    return kOk;
  });
}

int AddGlobalValue(const char* name, const char* value) {
  return kCalls.Guarded("addGlobalValue", [&] {
    // The manager throws for a duplicate name; Guarded turns that into -1.
    LuaManager::Instance()->AddGlobalValue(kCalls.Text(name), kCalls.Text(value));
    return kOk;
  });
}

void LoadLuaBundle(const char* bundleName) {
  kCalls.Guarded("loadLuaBundle", [&] {
    LuaManager::Instance()->LoadLuaBundle(kCalls.Text(bundleName));
    return kOk;
  });
}

void StartInit() {
  kCalls.Guarded("startInit", [] {
    LuaManager::Instance()->StartInit();
    return kOk;
  });
}

int CanLoad() {
  // Stays 0 when the guarded body fails, so a failure reads as not ready.
  int result = 0;
  kCalls.Guarded("canLoad", [&] {
    result = LuaManager::Instance()->CanLoad() ? 1 : 0;
    return kOk;
  });
  return result;
}

void WhenCanLoad(HybridLuaReady ready, void* user) {
  kCalls.Guarded("whenCanLoad", [&] {
    if (!ready) return kCalls.Refuse("whenCanLoad: no callback");
    player::FramePump::Queue([ready, user] {
      // False keeps the entry queued for the next frame, true ends it. The instance is fetched
      // afresh each time, so the wait keeps no manager alive.
      if (!LuaManager::Instance()->CanLoad()) return false;
      player::CallGuarded("hybrid.lua ready callback", [&] { ready(user); });
      // Also reached when the callback threw, so it is not called a second time.
      return true;
    });
    return kOk;
  });
}

int Initiate() {
  return kCalls.Guarded("initiate", [] {
    std::shared_ptr<LuaManager> manager = LuaManager::Instance();
    // LuaManager::Initiate returns nothing and only logs its refusal, so the -1 has to come from
    // this check.
    if (!manager->CanLoad()) return kCalls.Refuse("initiate: the Lua state cannot load yet");
    manager->Initiate();
    return kOk;
  });
}

int DoString(const char* code, const char* name) {
  return kCalls.Guarded("doString", [&] {
    const std::string text = kCalls.Text(code);
    const LuaManager::Bytes bytes(text.begin(), text.end());
    // DoChunk rather than DoFunction: a chunk that returns nothing or a table still counts as
    // success.
    return LuaManager::Instance()->DoChunk(bytes, kCalls.Text(name)).success ? kOk : kRefused;
  });
}

std::string TextOf(const script::LuaValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  // std::to_string writes six decimals: 0.5 becomes "0.500000".
  if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  return std::string();
}

int CallFunction(const char* name, const char* const* args, int count, char* result, size_t size) {
  return kCalls.Guarded("callFunction", [&] {
    if (count < 0 || (count > 0 && !args)) return kCalls.Refuse("callFunction: bad arguments");
    std::vector<script::LuaValue> values;
    for (int i = 0; i < count; ++i) values.emplace_back(kCalls.Text(args[i]));
    const std::string text = TextOf(LuaManager::Instance()->CallMyFuntion(kCalls.Text(name), values));
    // Size 0 has to be ruled out before size - 1, which would wrap around. With size 4 the text
    // "hello" arrives as "hel" and a NUL.
    if (result && size > 0) {
      const std::size_t length = std::min(text.size(), size - 1);
      std::memcpy(result, text.data(), length);
      result[length] = '\0';
    }
    return kOk;
  });
}

void DestroyLuaState() {
  kCalls.Guarded("destroyLuaState", [] {
    LuaManager::Instance()->DestroyLuaState();
    return kOk;
  });
}

void LuaGC() {
  kCalls.Guarded("luaGC", [] {
    LuaManager::Instance()->LuaGC();
    return kOk;
  });
}

// The order must match the fields of HybridLuaApi. StartInit, DestroyLuaState and LuaGC share one
// signature, as do CanLoad and Initiate, so swapping them would still compile.
const HybridLuaApi kTable = {
    HYBRID_LUA_API_VERSION,
    sizeof(HybridLuaApi),
    AddBindFunction,
    BindBaseLibrary,
    AddGlobalValue,
    LoadLuaBundle,
    StartInit,
    CanLoad,
    WhenCanLoad,
    Initiate,
    DoString,
    CallFunction,
    DestroyLuaState,
    LuaGC,
};

}  // namespace

const HybridLuaApi& ScriptLuaApi::Table() {
  return kTable;
}

void ScriptLuaApi::Register() {
  player::CodeImageInterfaces::Register(HYBRID_LUA_INTERFACE, &kTable);
}

void ScriptLuaApi::ClearBindLists() {
  // Bridge slots set by AddBindFunction stay set and give empty lists from then on.
  for (auto& list : BindLists()) list.clear();
}
