#pragma once
// The C++ side of the Lua manager's table for code images (ScriptLuaAbi.h). Register() puts the
// table under "hybrid.lua" for every image loaded afterwards; the desktop player calls it at
// start. Main thread only.
#include "script/ScriptLuaAbi.h"

class ScriptLuaApi {
 public:
  // The one table; it lives for the process.
  static const HybridLuaApi& Table();
  static void Register();
  // Forgets the bind functions appended through the table (tests).
  static void ClearBindLists();
};
