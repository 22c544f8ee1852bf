#pragma once
// The base library's own bind function, for a bind list (GlobalBridge::GetBindList_*): it gives
// Lua scripts the switchable log and the bridge accessors meant for Lua.
//
//   Logger.Log(text), Logger.LogWarning(text), Logger.LogError(text)   written while the log's
//                                                                      debug switch is on
//   GlobalBridge.Lua_ArabDisplay() -> boolean
//   GlobalBridge.SetLua_ArabDisplay(boolean)
//   GlobalBridge.Lua_GetSHA256Hash(text) -> text
//
// Lua_BilinearScaleTexture is left out: textures do not cross into Lua. Arguments that are no
// text are written as Lua's tostring would for numbers and booleans, and as their type name
// otherwise.
//
// Libraries above the Lua manager add their functions to this bind function as extensions (the
// dialogs do, at start-up: dialogs/DialogLuaBindings.h): Bind runs them after its own, in the
// order they were added. Main thread only, like every bind function.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "script/lua/LuaValue.h"

struct lua_State;

namespace script {
class LuaState;
}

class BaseLuaBindings {
 public:
  using Extension = std::function<void(script::LuaState& state)>;

  // Throws std::invalid_argument for a handle that is not of one of our states.
  static void Bind(lua_State* L);
  // Adds an extension under `name`; a name added before is replaced in its place.
  static void AddExtension(const std::string& name, Extension extension);

  // The argument as the log functions write it ("nil" when there is none).
  static std::string TextOf(const std::vector<script::LuaValue>& args, std::size_t index);
};
