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
// otherwise. Main thread only, like every bind function.
struct lua_State;

class BaseLuaBindings {
 public:
  // Throws std::invalid_argument for a handle that is not of one of our states.
  static void Bind(lua_State* L);
};
