// The message handler of the binding's protected calls: the error message, then our own
// traceback, one line per frame (the form is written down in docs/lua-binding.md):
//
//   <message>
//   stack traceback:
//   <tab><source>:<line>: in function `<name>'
//   <tab><source>:<line>: in function `__index'        a metamethod, by its full event name
//   <tab><source>:<line>: in function <<source>:<line defined>>   a Lua function without a name
//   <tab><source>:<line>: in main chunk
//   <tab>[C]: in function `<name>'  /  [C]: in ?        C functions, named or not
//
// A frame reached by a tail call is followed by "<tab>(...tail calls...)". Deep stacks keep their
// first 10 and last 11 frames around one "<tab>...<tab>(skipping N levels)" line. Lines are joined
// by line feeds; the last one has none.
#include <cstring>

#include "script/lua/LuaStack.h"

extern "C" {
#include <lauxlib.h>
}

namespace script::detail {

namespace {

constexpr int kFirstLevels = 10;
constexpr int kLastLevels = 11;

// The deepest level that exists (level 0 is this handler).
int LastLevel(lua_State* L) {
  lua_Debug ar;
  int low = 1;
  int high = 1;
  while (lua_getstack(L, high, &ar)) {
    low = high;
    high *= 2;
  }
  while (low < high) {
    const int middle = (low + high) / 2;
    if (lua_getstack(L, middle, &ar))
      low = middle + 1;
    else
      high = middle;
  }
  return high - 1;
}

// RAISES. With the function at the top: when a loaded module holds it, replaces it by its name
// ("string.format", or "print" for the globals) and returns true; else pops it and returns false.
bool ReplaceByLoadedName(lua_State* L) {
  const int function = lua_gettop(L);
  const int loaded = function + 1;
  if (lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE) != LUA_TTABLE) {  // no library opened yet
    lua_settop(L, function - 1);
    return false;
  }
  lua_pushnil(L);
  while (lua_next(L, loaded)) {
    // key at -2 (module name), module at -1
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function)) {
          lua_pop(L, 1);  // value; the field name stays at the top
          const char* module = lua_tostring(L, -3);
          if (std::strcmp(module, LUA_GNAME) == 0) {
            lua_pushvalue(L, -1);
          } else {
            lua_pushfstring(L, "%s.%s", module, lua_tostring(L, -1));
          }
          lua_replace(L, function);
          lua_settop(L, function);
          return true;
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  lua_settop(L, function - 1);
  return false;
}

// RAISES. Pushes what the frame's line says after " in ".
void PushDescription(lua_State* L, int level, lua_Debug* ar) {
  if (ar->namewhat && *ar->namewhat && ar->name) {
    const bool metamethod = std::strcmp(ar->namewhat, "metamethod") == 0;
    if (metamethod && std::strncmp(ar->name, "__", 2) != 0)
      lua_pushfstring(L, "function `__%s'", ar->name);
    else
      lua_pushfstring(L, "function `%s'", ar->name);
    return;
  }
  lua_Debug fn;
  if (lua_getstack(L, level, &fn) && lua_getinfo(L, "f", &fn) && ReplaceByLoadedName(L)) {
    lua_pushfstring(L, "function `%s'", lua_tostring(L, -1));
    lua_remove(L, -2);
    return;
  }
  if (*ar->what == 'm')
    lua_pushliteral(L, "main chunk");
  else if (*ar->what != 'C')
    lua_pushfstring(L, "function <%s:%d>", ar->short_src, ar->linedefined);
  else
    lua_pushliteral(L, "?");
}

// RAISES. Pushes one frame's line, line feed and tab first.
void PushFrameLine(lua_State* L, int level, lua_Debug* ar) {
  lua_getinfo(L, "Slnt", ar);
  if (ar->currentline > 0)
    lua_pushfstring(L, "\n\t%s:%d: in ", ar->short_src, ar->currentline);
  else
    lua_pushfstring(L, "\n\t%s: in ", ar->short_src);
  PushDescription(L, level, ar);
  if (ar->istailcall)
    lua_pushliteral(L, "\n\t(...tail calls...)");
  else
    lua_pushliteral(L, "");
  lua_concat(L, 3);
}

}  // namespace

int MessageHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      message = lua_tostring(L, -1);
    else
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_checkstack(L, 12, "traceback");
  luaL_Buffer text;
  luaL_buffinit(L, &text);
  luaL_addstring(&text, message);
  luaL_addstring(&text, "\nstack traceback:");
  const int last = LastLevel(L);
  const bool cut = last > kFirstLevels + kLastLevels;
  lua_Debug ar;
  for (int level = 1; level <= last; ++level) {
    if (cut && level == kFirstLevels + 1) {
      const int skipped = last - kLastLevels - kFirstLevels;
      lua_pushfstring(L, "\n\t...\t(skipping %d levels)", skipped);
      luaL_addvalue(&text);
      level += skipped - 1;
      continue;
    }
    if (!lua_getstack(L, level, &ar)) break;
    PushFrameLine(L, level, &ar);
    luaL_addvalue(&text);
  }
  luaL_pushresult(&text);
  return 1;
}

}  // namespace script::detail
