/* The Lua half of the demo's script layer (release 2 on): see lua_half.c. */
#ifndef DEMO_SCRIPT_LAYER_LUA_HALF_H
#define DEMO_SCRIPT_LAYER_LUA_HALF_H

#include "player/code/CodeImageAbi.h"

/* Starts the Lua half through the table "hybrid.lua": 0 on success. */
int demo_lua_start(const HybridCodeImageContext* context);
/* The game entered its initial scene: the shell opens (once the Lua state is ready); after a
   restart destroyed the state, it is started again first. */
void demo_lua_entered(void);

#endif
