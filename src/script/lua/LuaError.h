#pragma once
// The error the Lua binding raises to C++ callers: the native handle asked for off the main
// thread or after the state was closed. Failures of Lua code itself never become exceptions; they
// are results (see LuaState).
#include <stdexcept>

namespace script {

class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace script
