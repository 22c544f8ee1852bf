/* The Lua half of the demo's script layer. Through the Lua manager's table "hybrid.lua" it fills
 * the bind lists (its own bind function and the base library's), adds the globals "release",
 * "appVersion" and "userId", requests its script bundle (demo_scripts.orvbundle, shipped in the
 * app package), starts the main Lua state and, once it can load, initiates it, requires the main
 * module and calls its OnStarted. Once the game has entered its scene and the state is ready, it
 * calls OpenShell. A repair destroys the state; the next entry starts it again the same way.
 * Lua errors go to the manager's error handler; the game goes on. */
#include "lua_half.h"

#include <stdio.h>

#include "script/ScriptLuaAbi.h"

#include <lauxlib.h>
#include <lua.h>

#define STR2(x) #x
#define STR(x) STR2(x)

static const HybridLuaApi* lua = NULL;
static void (*log_line)(int level, const char* text) = NULL;

/* Demo.Say(text): one line to the engine log and to standard output. */
static int demo_say(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  if (log_line) log_line(HYBRID_CODE_IMAGE_LOG_INFO, text);
  printf("%s\n", text);
  fflush(stdout);
  return 0;
}

/* GlobalFunction(field): the generic wrapper's native side. The objects behind the demo's panel
 * are gone, so it raises the null-reference error a destroyed native object gives. */
static int global_function(lua_State* L) {
  const char* field = luaL_optstring(L, 1, "?");
  return luaL_error(
      L, "System.NullReferenceException: Object reference not set to an instance of an object (%s)", field);
}

/* The script layer's own bind function, run by the state's start. */
static void bind_demo(void* user, lua_State* L) {
  (void)user;
  lua_newtable(L);
  lua_pushcfunction(L, demo_say);
  lua_setfield(L, -2, "Say");
  lua_setglobal(L, "Demo");
  lua_pushcfunction(L, global_function);
  lua_setglobal(L, "GlobalFunction");
}

/* Where the Lua half is: not started (or destroyed by a restart), starting, ready. */
enum { LUA_STOPPED, LUA_STARTING, LUA_READY };
static int lua_phase = LUA_STOPPED;
static int entered = 0; /* the game is in its scene and the shell has not opened there yet */

static void open_shell(void) {
  char result[16];
  entered = 0;
  lua->callFunction("OpenShell", NULL, 0, result, sizeof result);
}

static void on_ready(void* user) {
  char result[16];
  (void)user;
  if (lua->initiate() != 0) return;
  lua_phase = LUA_READY;
  if (lua->doString("require 'main'", "boot") != 0) return;
  lua->callFunction("OnStarted", NULL, 0, result, sizeof result);
  if (entered) open_shell();
}

static void start_state(void) {
  lua_phase = LUA_STARTING;
  lua->loadLuaBundle("demo_scripts.orvbundle");
  lua->startInit();
  lua->whenCanLoad(on_ready, NULL);
}

void demo_lua_entered(void) {
  entered = 1;
  /* A ready state that cannot load any more was destroyed by a restart. */
  if (lua_phase == LUA_READY && !lua->canLoad()) lua_phase = LUA_STOPPED;
  if (lua_phase == LUA_STOPPED) {
    start_state();
  } else if (lua_phase == LUA_READY) {
    open_shell();
  }
}

int demo_lua_start(const HybridCodeImageContext* context) {
  int failed = 0;
  log_line = context->log;
  lua = (const HybridLuaApi*)context->getInterface(HYBRID_LUA_INTERFACE);
  if (!lua || lua->version < 1 || lua->structSize < sizeof(HybridLuaApi)) return 1;
  failed |= lua->addBindFunction(HYBRID_LUA_BIND_DLL, bind_demo, NULL);
  failed |= lua->addBindFunction(HYBRID_LUA_BIND_CUSTOM, lua->bindBaseLibrary, NULL);
  failed |= lua->addGlobalValue("release", STR(DEMO_RELEASE));
  failed |= lua->addGlobalValue("appVersion", "demo-" STR(DEMO_RELEASE));
  failed |= lua->addGlobalValue("userId", "10001");
  if (failed) return 1;
  start_state();
  return 0;
}
