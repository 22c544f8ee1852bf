/*
 * Ties a Lua registry slot to C++ ownership. Copies of a reference share one holder, whose
 * destructor gives the slot back. State() is the gate for IsAlive() and RawEquals(), so nothing is
 * read from the registry of a closed state.
 */
#include "script/lua/LuaValue.h"

#include "player/SceneObject.h"
#include "script/lua/LuaStack.h"
#include "script/lua/LuaState.h"

namespace script {

struct LuaReference::Holder {
  std::weak_ptr<LuaState> state;
  int slot;

  Holder(std::weak_ptr<LuaState> s, int n) : state(std::move(s)), slot(n) {}
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() {
    // The state is held weakly, so a reference never prolongs its life; once it is gone there is
    // no slot to release.
    if (std::shared_ptr<LuaState> owner = state.lock()) owner->ReleaseSlot(slot);
  }
};

LuaReference::LuaReference(std::weak_ptr<LuaState> state, int slot)
    : _holder(std::make_shared<const Holder>(std::move(state), slot)) {}

int LuaReference::Slot() const {
  return _holder ? _holder->slot : LUA_NOREF;
}

std::shared_ptr<LuaState> LuaReference::State() const {
  if (!_holder || _holder->slot == LUA_NOREF) return nullptr;
  std::shared_ptr<LuaState> state = _holder->state.lock();
  if (!state || state->IsClosed()) return nullptr;
  return state;
}

bool LuaReference::IsAlive() const {
  return State() != nullptr;
}

bool LuaReference::RawEquals(const LuaReference& other) const {
  std::shared_ptr<LuaState> state = State();
  if (!state || state != other.State()) return false;
  // Equal slots settle it without the Lua stack; different slots may still hold the same value, so
  // both are pushed and compared.
  if (Slot() == other.Slot()) return true;
  lua_State* L = state->RawHandle();
  if (!lua_checkstack(L, 2)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, Slot());
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.Slot());
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

std::shared_ptr<player::SceneObject> LuaSceneObject::Get() const {
  std::shared_ptr<player::SceneObject> live = object.lock();
  if (!live || live->IsDestroyed()) return nullptr;
  return live;
}

const char* LuaTypeName(const LuaValue& value) {
  // The cases are positions in LuaValue's variant, so reordering its alternatives means
  // renumbering them here.
  switch (value.index()) {
    case 1:
      return "boolean";
    case 2:
    case 3:
      return "number";
    case 4:
    case 5:
      return "string";
    case 6:
      return "function";
    case 7:
      return "table";
    case 8:
      return "userdata";
    default:
      return "nil";
  }
}

}  // namespace script
