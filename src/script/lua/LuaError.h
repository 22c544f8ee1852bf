#pragma once
// The error the Lua binding raises to C++ callers: the native handle asked for off the main
// thread or after the state was closed. Failures of Lua code itself never become exceptions; they
// are results (see LuaState).
#include <stdexcept>
#include <string>

#include "player/ProjectError.h"

namespace script {

class LuaError : public player::ErrorOf<std::runtime_error> {
 public:
  explicit LuaError(const std::string& message) : ErrorOf(player::ErrorKind::Script, message) {}
};

}  // namespace script
