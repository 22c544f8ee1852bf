#pragma once
// The values that cross between C++ and Lua (the table in docs/lua-binding.md):
//
//   Lua                      C++
//   nil                  <-> std::monostate (none)
//   boolean              <-> bool
//   integer              <-> std::int64_t
//   float                <-> double
//   string                -> std::string (a text: the string's bytes as Lua holds them)
//   string               <-  std::string, LuaBytes (a byte block becomes a string of its bytes)
//   function             <-> LuaFunction (a reference into the state)
//   table                <-> LuaTable (a reference into the state)
//   scene object userdata <-> LuaSceneObject (a weak reference to a scene object)
//
// Coroutines, light userdata and userdata of other kinds come across as none. A reference that
// belongs to another state, or to a closed one, goes to Lua as nil.
//
// Main thread only, like the state the references point into.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace player {
class SceneObject;
}

namespace script {

class LuaState;

// A Lua function or table held in its state's registry. Copies share the slot; the last copy
// releases it. The reference dies with its state: once the state is closed IsAlive() is false and
// calls through it give none.
class LuaReference {
 public:
  LuaReference() = default;

  bool IsAlive() const;
  // The state it points into; none when dead.
  std::shared_ptr<LuaState> State() const;
  // Whether both name the same Lua value (compared in the state, without metamethods).
  bool RawEquals(const LuaReference& other) const;

  // For the binding: the registry slot (LUA_NOREF when empty), and a reference that takes over
  // a slot of `state`'s registry (it releases it when the last copy goes).
  int Slot() const;
  LuaReference(std::weak_ptr<LuaState> state, int slot);

 private:
  struct Holder;
  std::shared_ptr<const Holder> _holder;
};

class LuaFunction : public LuaReference {
 public:
  using LuaReference::LuaReference;
  LuaFunction() = default;
};

class LuaTable : public LuaReference {
 public:
  using LuaReference::LuaReference;
  LuaTable() = default;
};

// A native scene object as Lua sees it: a userdata that holds the object weakly. In Lua it reads
// `obj.name`, `obj.active` and `obj:IsAlive()`; once the object is destroyed IsAlive() is false and
// reading a field raises "attempt to use a destroyed scene object".
struct LuaSceneObject {
  std::weak_ptr<player::SceneObject> object;

  // The object while it lives and is not destroyed; none once it died.
  std::shared_ptr<player::SceneObject> Get() const;
};

using LuaBytes = std::vector<std::uint8_t>;

using LuaValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, LuaBytes, LuaFunction,
                              LuaTable, LuaSceneObject>;

inline bool IsNone(const LuaValue& value) {
  return std::holds_alternative<std::monostate>(value);
}

// The Lua type name of the value as it would arrive in Lua ("nil", "boolean", "number", "string",
// "function", "table", "userdata").
const char* LuaTypeName(const LuaValue& value);

// The outcome of running a chunk or calling a function: whether it ran without error, and its
// first result (none on failure).
struct LuaResult {
  bool success = false;
  LuaValue value;
};

}  // namespace script
