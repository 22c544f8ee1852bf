/*
 * The Lua manager as code images see it: the C table "hybrid.lua" that an ABI-2 image gets from
 * its context (context->getInterface(HYBRID_LUA_INTERFACE)). Through it the script layer fills
 * the bridge's bind lists, adds the global values, requests its script bundles, starts the main
 * Lua state, waits until it can load, initiates it, runs chunks and calls global functions. Every
 * function works on LuaManager's one instance (made on first use). docs/lua-binding.md tells
 * what the manager does; docs/code-images.md how images get tables.
 *
 * Rules:
 * - Main thread only, every function and every callback.
 * - Texts are UTF-8 and NUL-terminated; a text handed over is copied before the call returns.
 * - Callbacks and their `user` pointers are kept for the process (images are never unloaded).
 * - Functions that return int give 0 on success and -1 when refused or failed; the reason goes
 *   to the engine log (a Lua error also to the manager's error handler).
 * - The table only grows at its end; check structSize before using a later field.
 */
#ifndef HYBRID_SCRIPT_SCRIPT_LUA_ABI_H
#define HYBRID_SCRIPT_SCRIPT_LUA_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HYBRID_LUA_INTERFACE "hybrid.lua"
#define HYBRID_LUA_API_VERSION 1u

/* The bridge's three bind lists; the start runs them in this order. */
#define HYBRID_LUA_BIND_ENGINE 0
#define HYBRID_LUA_BIND_DLL 1
#define HYBRID_LUA_BIND_CUSTOM 2

struct lua_State;

/* A bind function: registers what it offers in the state (the native handle, valid during the
   call). It may use the Lua C API; a Lua error it raises is logged like a failed bind. */
typedef void (*HybridLuaBindFunction)(void* user, struct lua_State* L);
typedef void (*HybridLuaReady)(void* user);

typedef struct HybridLuaApi {
  uint32_t version;    /* HYBRID_LUA_API_VERSION */
  uint32_t structSize; /* sizeof(HybridLuaApi) as the manager was built */

  /* Appends a bind function to a bind list; the list's bridge slot gives every function appended
     so far, in order. */
  int (*addBindFunction)(int list, HybridLuaBindFunction fn, void* user);
  /* The base library's own bind function (the switchable log and the bridge's accessors for
     Lua), to append like any other (its `user` is not used). */
  HybridLuaBindFunction bindBaseLibrary;

  /* LuaManager.AddGlobalValue: -1 for a name already added. */
  int (*addGlobalValue)(const char* name, const char* value);
  void (*loadLuaBundle)(const char* bundleName);
  void (*startInit)(void);
  int (*canLoad)(void);
  /* Calls `ready` once, in the first later frame in which CanLoad holds. */
  void (*whenCanLoad)(HybridLuaReady ready, void* user);
  /* -1 (and nothing done) before CanLoad. */
  int (*initiate)(void);
  /* Runs a text chunk named `name` (LuaManager.DoFunction): -1 when it failed. */
  int (*doString)(const char* code, const char* name);
  /* Calls the global function `name` (LuaManager.CallMyFuntion) with `count` text arguments and
     copies its result as text (nil and values without a text form as "") into `result`, at most
     size - 1 bytes and a NUL. */
  int (*callFunction)(const char* name, const char* const* args, int count, char* result, size_t size);
  void (*destroyLuaState)(void);
  void (*luaGC)(void);
} HybridLuaApi;

#ifdef __cplusplus
}
#endif

#endif
