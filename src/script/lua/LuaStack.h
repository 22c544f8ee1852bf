#pragma once
// The binding's own work on a Lua stack; not for use outside src/script/lua.
//
// Functions marked RAISES run inside a protected call (or are called by Lua as C functions) and
// may raise a Lua error, which unwinds by longjmp. They make no C++ object with a destructor, so
// nothing is skipped when that happens. Where they need C++ work (a std::function, a std::string)
// they call a `noexcept` helper that does it, catches what it throws, and leaves its results where
// Lua owns them (a userdata with a finaliser) before the RAISES code goes on.
// The other functions raise nothing: they use only Lua calls that cannot fail.
#include <memory>
#include <string>

#include "script/lua/LuaState.h"
#include "script/lua/LuaValue.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace script::detail {

// What the binding keeps in every state's registry, found by the addresses of these keys.
extern const char kSceneObjectMeta;
extern const char kValueBoxMeta;
extern const char kNativeBoxMeta;
extern const char kOriginalLoad;

// The LuaState that owns L (kept in the state's extra space; coroutines share it).
LuaState* OwnerOf(lua_State* L);
void SetOwner(lua_State* L, LuaState* owner);

// Makes the binding's metatables. RAISES.
void InstallMetatables(lua_State* L);

// Pushes the value. RAISES (memory).
void PushValue(lua_State* L, const LuaValue& value);

// A value read off the stack in two steps: Capture (RAISES) makes the registry slot of a function
// or table; Adopt (raises nothing) builds the C++ value while the stack slot is still there.
struct Captured {
  int type = LUA_TNIL;
  int slot = LUA_NOREF;
  const void* sceneObject = nullptr;  // the userdata's weak reference
};
// RAISES only for a function or a table (the registry slot); other values are read as they are.
void Capture(lua_State* L, int index, Captured* out);
// The scene object userdata at `index`, or null for any other value.
void* SceneObjectAt(lua_State* L, int index) noexcept;
LuaValue Adopt(lua_State* L, int index, const Captured& captured,
               const std::weak_ptr<LuaState>& state) noexcept;

// Pushes a C closure that calls `function` (copied into a userdata upvalue). RAISES.
void PushNativeFunction(lua_State* L, const LuaNativeFunction& function);

// The message handler of every protected call: the error text with our traceback. RAISES.
int MessageHandler(lua_State* L);

// Opens the libraries of the flag; the first argument of the call is the flag. RAISES.
int OpenLibraries(lua_State* L);

// Copies a C++ text into a fixed buffer for a later lua_error (what() may not outlive the catch).
void CopyText(char* buffer, std::size_t size, const char* text) noexcept;
constexpr std::size_t kErrorTextSize = 1024;

}  // namespace script::detail
