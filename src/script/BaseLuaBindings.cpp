/*
 * Registers native functions on a Lua state under dotted global names and then lets the added
 * extensions register theirs. Each native function takes its arguments as a vector of LuaValue and
 * returns one LuaValue, with std::monostate for those that have no result. Extensions are held in
 * one process-wide list that Bind reads on each call, so an extension reaches only the states
 * bound after it was added.
 */
#include "script/BaseLuaBindings.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "script/lua/LuaState.h"

namespace {

using script::LuaValue;

// A function-local static is built at first use, so AddExtension also works during the static
// initialisation of another source file.
std::vector<std::pair<std::string, BaseLuaBindings::Extension>>& Extensions() {
  static std::vector<std::pair<std::string, BaseLuaBindings::Extension>> extensions;
  return extensions;
}

// The log function is a template argument, so the lambda captures nothing. Arguments after the
// first are ignored.
template <void (*Write)(std::string_view)>
script::LuaNativeFunction LogFunction() {
  return [](std::vector<LuaValue>& args) -> LuaValue {
    Write(BaseLuaBindings::TextOf(args, 0));
    return std::monostate{};
  };
}

}  // namespace

void BaseLuaBindings::Bind(lua_State* L) {
  std::shared_ptr<script::LuaState> state = script::LuaState::FromHandle(L);
  if (!state) throw std::invalid_argument("not a handle of one of our Lua states");
  state->SetGlobalFunction("Logger.Log", LogFunction<&Logger::Log>());
  state->SetGlobalFunction("Logger.LogWarning", LogFunction<&Logger::LogWarning>());
  state->SetGlobalFunction("Logger.LogError", LogFunction<&Logger::LogError>());
  state->SetGlobalFunction("GlobalBridge.Lua_ArabDisplay", [](std::vector<LuaValue>&) -> LuaValue {
    return GlobalBridge::Lua_ArabDisplay();
  });
  state->SetGlobalFunction("GlobalBridge.SetLua_ArabDisplay", [](std::vector<LuaValue>& args) -> LuaValue {
    // Only a real boolean passes: nil, a number or a missing argument throws instead of being
    // judged by Lua's truth rules.
    const bool* value = args.empty() ? nullptr : std::get_if<bool>(&args[0]);
    if (!value) throw std::invalid_argument("SetLua_ArabDisplay takes a boolean");
    GlobalBridge::SetLua_ArabDisplay(*value);
    return std::monostate{};
  });
  state->SetGlobalFunction("GlobalBridge.Lua_GetSHA256Hash", [](std::vector<LuaValue>& args) -> LuaValue {
    return GlobalBridge::Lua_GetSHA256Hash(TextOf(args, 0));
  });
  // Looping over the list itself would break if an extension called AddExtension, since growing
  // the vector invalidates its iterators.
  const auto extensions = Extensions();  // an extension may add extensions, for the next state
  for (const auto& [name, extension] : extensions)
    if (extension) extension(*state);
}

void BaseLuaBindings::AddExtension(const std::string& name, Extension extension) {
  for (auto& [existing, added] : Extensions()) {
    if (existing == name) {
      added = std::move(extension);
      return;
    }
  }
  Extensions().emplace_back(name, std::move(extension));
}

std::string BaseLuaBindings::TextOf(const std::vector<LuaValue>& args, std::size_t index) {
  if (index >= args.size()) return "nil";
  const LuaValue& value = args[index];
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char buffer[32];
    // Fourteen significant digits turn 0.1 into "0.1" and 3.0 into "3"; the longest result, with
    // sign and exponent, fits well within the buffer.
    std::snprintf(buffer, sizeof buffer, "%.14g", *d);
    return buffer;
  }
  return script::LuaTypeName(value);
}
