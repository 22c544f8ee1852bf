// The libraries a state gets, per flag (docs/lua-binding.md):
//   standard: base, package, coroutine, table, string, math, utf8, with
//             - dofile and loadfile removed, load forced to text mode "t", print to the engine log;
//             - package.searchers = { the preload searcher, the script store searcher }, and no
//               package.loadlib, package.searchpath, package.path or package.cpath;
//   extended: also os, holding only clock, date, time and difftime.
// Never opened: io, debug; nothing runs a shell, loads native code or reads a file.
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "player/EngineLog.h"
#include "script/lua/LuaStack.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace script::detail {

namespace {

enum class ModuleLoad { NotFound, Loaded, Failed, LoaderThrew };

// The loader hook's script for `name`, loaded as a text chunk onto the stack (the chunk, or the
// load error's message). Raises nothing.
ModuleLoad LoadModule(lua_State* L, const char* name, char* error) noexcept {
  try {
    LuaState* owner = OwnerOf(L);
    if (!owner) return ModuleLoad::NotFound;
    LuaState::Loader loader = owner->GetLoader();  // a copy: the hook may replace itself
    if (!loader) return ModuleLoad::NotFound;
    std::optional<std::vector<std::uint8_t>> bytes = loader(name);
    if (!bytes) return ModuleLoad::NotFound;
    const int status =
        luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(), name, "t");
    return status == LUA_OK ? ModuleLoad::Loaded : ModuleLoad::Failed;
  } catch (const std::exception& e) {
    CopyText(error, kErrorTextSize, e.what());
  } catch (...) {
    CopyText(error, kErrorTextSize, "unknown C++ exception");
  }
  return ModuleLoad::LoaderThrew;
}

// package.searchers[2]: the module from the loader hook, named as required.
int StoreSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  char error[kErrorTextSize];
  switch (LoadModule(L, name, error)) {
    case ModuleLoad::Loaded:
      lua_pushstring(L, name);
      return 2;
    case ModuleLoad::NotFound:
      lua_pushfstring(L, "no script '%s' in the script store", name);
      return 1;
    case ModuleLoad::Failed:
      return luaL_error(L, "error loading module '%s':\n\t%s", name, lua_tostring(L, -1));
    case ModuleLoad::LoaderThrew:
      break;
  }
  return luaL_error(L, "error loading module '%s': %s", name, error);
}

// load(chunk [, chunkname [, mode [, env]]]) with the mode always "t": Lua does not verify
// precompiled chunks, so none is accepted. An absent env stays absent (nil would be an env).
int TextOnlyLoad(lua_State* L) {
  int count = lua_gettop(L);
  if (count < 3) {
    lua_settop(L, 3);
    count = 3;
  }
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, count, LUA_MULTRET);
  return lua_gettop(L);
}

void WriteInfo(const char* text, std::size_t length) noexcept {
  try {
    player::EngineLog::Info(std::string(text, length));
  } catch (...) {
    // a log line that cannot be written is dropped
  }
}

// print(...): its arguments as tostring gives them, tab-separated, as one engine log line.
int PrintToLog(lua_State* L) {
  const int count = lua_gettop(L);
  luaL_Buffer line;
  luaL_buffinit(L, &line);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&line, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&line);
  }
  luaL_pushresult(&line);
  std::size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  WriteInfo(text, length);
  return 0;
}

void Require(lua_State* L, const char* name, lua_CFunction open) {
  luaL_requiref(L, name, open, 1);
  lua_pop(L, 1);
}

void ClearFields(lua_State* L, int table, const char* const* names) {
  for (; *names; ++names) {
    lua_pushnil(L);
    lua_setfield(L, table, *names);
  }
}

void TrimBase(lua_State* L) {
  lua_pushglobaltable(L);
  const int globals = lua_gettop(L);
  static const char* const removed[] = {"dofile", "loadfile", nullptr};
  ClearFields(L, globals, removed);
  // The library's own load, kept once so that a second opening wraps the same function.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kOriginalLoad) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_getfield(L, globals, "load");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kOriginalLoad);
  }
  lua_pushcclosure(L, TextOnlyLoad, 1);
  lua_setfield(L, globals, "load");
  lua_pushcfunction(L, PrintToLog);
  lua_setfield(L, globals, "print");
  lua_pop(L, 1);
}

void TrimPackage(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_LOADLIBNAME);
  const int package = lua_gettop(L);
  static const char* const removed[] = {"loadlib", "searchpath", "path", "cpath", nullptr};
  ClearFields(L, package, removed);
  lua_getfield(L, package, "searchers");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);  // the preload searcher stays first
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, StoreSearcher);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, package, "searchers");
  lua_pop(L, 3);
}

void TrimOs(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_OSLIBNAME);
  static const char* const removed[] = {"execute", "exit",      "getenv",  "remove",
                                        "rename",  "setlocale", "tmpname", nullptr};
  ClearFields(L, lua_gettop(L), removed);
  lua_pop(L, 2);
}

}  // namespace

int OpenLibraries(lua_State* L) {
  const bool extended = *static_cast<const bool*>(lua_touserdata(L, 1));
  Require(L, LUA_GNAME, luaopen_base);
  Require(L, LUA_LOADLIBNAME, luaopen_package);
  Require(L, LUA_COLIBNAME, luaopen_coroutine);
  Require(L, LUA_TABLIBNAME, luaopen_table);
  Require(L, LUA_STRLIBNAME, luaopen_string);
  Require(L, LUA_MATHLIBNAME, luaopen_math);
  Require(L, LUA_UTF8LIBNAME, luaopen_utf8);
  TrimBase(L);
  TrimPackage(L);
  if (extended) {
    Require(L, LUA_OSLIBNAME, luaopen_os);
    TrimOs(L);
  }
  return 0;
}

}  // namespace script::detail
