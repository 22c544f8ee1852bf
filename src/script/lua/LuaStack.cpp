/*
 * Carries values between C++ and the Lua stack and lets Lua call C++ functions. Lua errors jump
 * over C++ destructors, so the work is split: functions that may raise hold only plain data or
 * memory owned by Lua, and functions with C++ objects in their locals are noexcept and report
 * failure by their result. An argument therefore goes through Capture, which may raise and anchors
 * functions and tables in the registry, then Adopt, which makes the LuaValue. SetOwner and
 * InstallMetatables have to run on a state before it exchanges values this way.
 */
#include "script/lua/LuaStack.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "player/SceneObject.h"

extern "C" {
#include <lauxlib.h>
}

namespace script::detail {

// Only the addresses matter: they are registry keys that cannot clash with string keys or luaL_ref
// slots.
const char kSceneObjectMeta = 0;
const char kValueBoxMeta = 0;
const char kNativeBoxMeta = 0;
const char kOriginalLoad = 0;

namespace {

using WeakObject = std::weak_ptr<player::SceneObject>;

// The userdata of a scene object. Trivially destructible itself; the weak reference inside is
// ended by the finaliser (once: a second call finds `live` false).
struct SceneObjectBox {
  bool live;
  // Raw bytes, because Lua allocates the memory and runs no constructor; PushValue builds the weak
  // reference here in place.
  alignas(WeakObject) unsigned char storage[sizeof(WeakObject)];
  WeakObject* Object() { return std::launder(reinterpret_cast<WeakObject*>(storage)); }
};

// Userdata that own C++ objects on the heap for Lua; the finaliser deletes them.
struct NativeBox {
  LuaNativeFunction* function;
};
struct ValueBox {
  LuaValue* value;
};

// The object while it lives and is not destroyed. The pointer stays valid after the temporary
// shared_ptr is gone: an owner (the engine or the parent) still holds the object.
player::SceneObject* LiveObject(SceneObjectBox* box) noexcept {
  if (!box || !box->live) return nullptr;
  std::shared_ptr<player::SceneObject> object = box->Object()->lock();
  // Somebody may still hold a share of a destroyed object, so a successful lock is not enough.
  if (!object || object->IsDestroyed()) return nullptr;
  return object.get();
}

void EndObject(SceneObjectBox* box) noexcept {
  if (!box || !box->live) return;
  box->live = false;
  box->Object()->~WeakObject();
}

bool SameObject(SceneObjectBox* a, SceneObjectBox* b) noexcept {
  if (!a || !b || !a->live || !b->live) return false;
  const WeakObject& x = *a->Object();
  const WeakObject& y = *b->Object();
  // Compares the ownership blocks instead of the pointers, so two boxes of one object stay equal
  // after it is gone.
  return !x.owner_before(y) && !y.owner_before(x);
}

LuaNativeFunction* CopyFunction(const LuaNativeFunction& function) noexcept {
  try {
    return new LuaNativeFunction(function);
  } catch (...) {
    return nullptr;
  }
}

template <class T>
void DeleteOwned(T*& pointer) noexcept {
  delete pointer;
  pointer = nullptr;
}

// RAISES. The box userdata at the top of the stack.
SceneObjectBox* CheckSceneObject(lua_State* L, int index) {
  return static_cast<SceneObjectBox*>(luaL_checkudata(L, index, "SceneObject"));
}

int SceneObjectGc(lua_State* L) {
  EndObject(static_cast<SceneObjectBox*>(lua_touserdata(L, 1)));
  return 0;
}

int SceneObjectIsAlive(lua_State* L) {
  lua_pushboolean(L, LiveObject(CheckSceneObject(L, 1)) != nullptr);
  return 1;
}

int SceneObjectIndex(lua_State* L) {
  SceneObjectBox* box = CheckSceneObject(L, 1);
  const char* key = lua_tostring(L, 2);
  // Answered before the liveness test, so a script can ask a destroyed object; its other keys
  // raise an error, while a live object gives nil for unknown ones.
  if (key && std::strcmp(key, "IsAlive") == 0) {
    lua_pushcfunction(L, SceneObjectIsAlive);
    return 1;
  }
  player::SceneObject* object = LiveObject(box);
  if (!object) return luaL_error(L, "attempt to use a destroyed scene object");
  if (key && std::strcmp(key, "name") == 0) {
    const std::string& name = object->Name();
    lua_pushlstring(L, name.data(), name.size());
  } else if (key && std::strcmp(key, "active") == 0) {
    lua_pushboolean(L, object->ActiveInHierarchy());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int SceneObjectToString(lua_State* L) {
  player::SceneObject* object = LiveObject(CheckSceneObject(L, 1));
  if (!object) {
    lua_pushliteral(L, "SceneObject: destroyed");
  } else {
    lua_pushliteral(L, "SceneObject: ");
    lua_pushlstring(L, object->Name().data(), object->Name().size());
    lua_concat(L, 2);
  }
  return 1;
}

int SceneObjectEq(lua_State* L) {
  // luaL_testudata gives null for other userdata, so such a comparison is false instead of an
  // error. PushValue makes a new userdata each time, so two pushes of one object are equal only
  // through __eq, and as table keys they still differ.
  auto* a = static_cast<SceneObjectBox*>(luaL_testudata(L, 1, "SceneObject"));
  auto* b = static_cast<SceneObjectBox*>(luaL_testudata(L, 2, "SceneObject"));
  lua_pushboolean(L, SameObject(a, b));
  return 1;
}

int NativeBoxGc(lua_State* L) {
  if (auto* box = static_cast<NativeBox*>(lua_touserdata(L, 1))) DeleteOwned(box->function);
  return 0;
}

int ValueBoxGc(lua_State* L) {
  if (auto* box = static_cast<ValueBox*>(lua_touserdata(L, 1))) DeleteOwned(box->value);
  return 0;
}

// RAISES. A new value box at the top of the stack, empty.
ValueBox* NewValueBox(lua_State* L) {
  auto* box = static_cast<ValueBox*>(lua_newuserdatauv(L, sizeof(ValueBox), 0));
  // Null first: the box can be finalised before InvokeNative has stored a value.
  box->value = nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kValueBoxMeta);
  lua_setmetatable(L, -2);
  return box;
}

void ReleaseCaptured(lua_State* L, Captured* captured, int count) noexcept {
  for (int i = 0; i < count; ++i) {
    if (captured[i].slot != LUA_NOREF && lua_checkstack(L, 2))
      luaL_unref(L, LUA_REGISTRYINDEX, captured[i].slot);
    captured[i].slot = LUA_NOREF;
  }
}

// The C++ half of a native call: adopts the arguments, calls the function and leaves its result in
// `result` (owned by Lua). On an exception its text goes to `error` and false is returned.
bool InvokeNative(lua_State* L, const LuaNativeFunction& function, int count, Captured* captured,
                  ValueBox* result, char* error) noexcept {
  try {
    LuaState* owner = OwnerOf(L);
    std::weak_ptr<LuaState> state = owner ? owner->weak_from_this() : std::weak_ptr<LuaState>();
    std::vector<LuaValue> args;
    // Room for all arguments up front: if push_back had to allocate and failed after Adopt, the
    // slot would be released by the value and again by ReleaseCaptured.
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      args.push_back(Adopt(L, i + 1, captured[i], state));
      captured[i].slot = LUA_NOREF;  // the value owns it now
    }
    LuaValue value = function(args);
    // The result moves into the Lua-owned box, because PushValue may raise later and would skip
    // the destructor of a local LuaValue.
    result->value = new LuaValue(std::move(value));
    return true;
  } catch (const std::exception& e) {
    CopyText(error, kErrorTextSize, e.what());
  } catch (...) {
    CopyText(error, kErrorTextSize, "unknown C++ exception");
  }
  ReleaseCaptured(L, captured, count);
  return false;
}

int CallNative(lua_State* L) {
  auto* box = static_cast<NativeBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int count = lua_gettop(L);
  luaL_checkstack(L, 8, "too many arguments");
  // Userdata instead of a vector: Lua reclaims it when Capture or a later step raises. It lands
  // above the arguments, so argument i stays at index i + 1.
  auto* captured = static_cast<Captured*>(
      lua_newuserdatauv(L, sizeof(Captured) * static_cast<std::size_t>(count > 0 ? count : 1), 0));
  for (int i = 0; i < count; ++i) captured[i] = Captured{};
  for (int i = 0; i < count; ++i) Capture(L, i + 1, &captured[i]);
  ValueBox* result = NewValueBox(L);
  char error[kErrorTextSize];
  if (!box || !box->function) {
    CopyText(error, sizeof error, "native function is gone");
  } else if (InvokeNative(L, *box->function, count, captured, result, error)) {
    if (result->value)
      PushValue(L, *result->value);
    else
      lua_pushnil(L);
    return 1;
  }
  // Level 1 is the caller, so the message starts with the script's own position. Only plain data
  // is live here, which lua_error may jump over.
  luaL_where(L, 1);
  lua_pushstring(L, error);
  lua_concat(L, 2);
  return lua_error(L);
}

// The slot of a reference that belongs to the state of L and is alive, else LUA_NOREF.
int SlotIn(lua_State* L, const LuaReference& reference) noexcept {
  std::shared_ptr<LuaState> state = reference.State();
  // A reference from another state would name an unrelated slot in this registry. Doing this in
  // its own function ends the shared_ptr before PushValue calls anything that may raise.
  if (!state || state.get() != OwnerOf(L)) return LUA_NOREF;
  return reference.Slot();
}

void NewMetatable(lua_State* L, const char* key, const char* name, lua_CFunction gc) {
  // Room for the three fields set here and the three InstallMetatables adds for scene objects. The
  // table stays on the stack, so the caller has to pop it.
  lua_createtable(L, 0, 6);
  lua_pushcfunction(L, gc);
  // Has to be in place before the metatable is first used: Lua marks an object for finalising only
  // if __gc exists when lua_setmetatable runs.
  lua_setfield(L, -2, "__gc");
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__name");
  // Scripts see the name, never the finaliser (calling it by hand would end the object twice).
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__metatable");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

}  // namespace

// Lua copies the main thread's extra space into each new coroutine, so calls from coroutines find
// the same owner. SetOwner must therefore run on the main thread before any coroutine exists.
LuaState* OwnerOf(lua_State* L) {
  LuaState* owner = nullptr;
  std::memcpy(&owner, lua_getextraspace(L), sizeof owner);
  return owner;
}

void SetOwner(lua_State* L, LuaState* owner) {
  std::memcpy(lua_getextraspace(L), &owner, sizeof owner);
}

void InstallMetatables(lua_State* L) {
  NewMetatable(L, &kSceneObjectMeta, "SceneObject", SceneObjectGc);
  lua_pushcfunction(L, SceneObjectIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, SceneObjectToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, SceneObjectEq);
  lua_setfield(L, -2, "__eq");
  // luaL_checkudata finds the metatable by its name.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, "SceneObject");
  lua_pop(L, 1);
  NewMetatable(L, &kValueBoxMeta, "script value", ValueBoxGc);
  lua_pop(L, 1);
  NewMetatable(L, &kNativeBoxMeta, "native function", NativeBoxGc);
  lua_pop(L, 1);
}

// Pushes exactly one value, or raises when memory runs out. References that are dead or belong to
// another state become nil. Both std::string and LuaBytes become Lua strings, so bytes read back
// through Adopt arrive as std::string.
void PushValue(lua_State* L, const LuaValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) {
    lua_pushboolean(L, *b);
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    lua_pushinteger(L, static_cast<lua_Integer>(*i));
  } else if (const auto* d = std::get_if<double>(&value)) {
    lua_pushnumber(L, static_cast<lua_Number>(*d));
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    lua_pushlstring(L, s->data(), s->size());
  } else if (const auto* bytes = std::get_if<LuaBytes>(&value)) {
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes->data()), bytes->size());
  } else if (const auto* f = std::get_if<LuaFunction>(&value)) {
    const int slot = SlotIn(L, *f);
    if (slot == LUA_NOREF)
      lua_pushnil(L);
    else
      lua_rawgeti(L, LUA_REGISTRYINDEX, slot);
  } else if (const auto* t = std::get_if<LuaTable>(&value)) {
    const int slot = SlotIn(L, *t);
    if (slot == LUA_NOREF)
      lua_pushnil(L);
    else
      lua_rawgeti(L, LUA_REGISTRYINDEX, slot);
  } else if (const auto* o = std::get_if<LuaSceneObject>(&value)) {
    // The allocation, the step that can raise, comes first, while no weak reference exists yet;
    // from lua_setmetatable on the finaliser ends it.
    auto* box = static_cast<SceneObjectBox*>(lua_newuserdatauv(L, sizeof(SceneObjectBox), 0));
    new (box->storage) WeakObject(o->object);  // a weak copy: counts, never allocates or throws
    box->live = true;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kSceneObjectMeta);
    lua_setmetatable(L, -2);
  } else {
    lua_pushnil(L);
  }
}

void Capture(lua_State* L, int index, Captured* out) {
  // A relative index such as -1 would point at the copy once lua_pushvalue has run.
  index = lua_absindex(L, index);
  *out = Captured{};
  out->type = lua_type(L, index);
  if (out->type == LUA_TFUNCTION || out->type == LUA_TTABLE) {
    lua_pushvalue(L, index);
    out->slot = luaL_ref(L, LUA_REGISTRYINDEX);
  } else if (out->type == LUA_TUSERDATA) {
    out->sceneObject = SceneObjectAt(L, index);
  }
}

void* SceneObjectAt(lua_State* L, int index) noexcept {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_checkstack(L, 2) || !lua_getmetatable(L, index))
    return nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kSceneObjectMeta);
  const bool ours = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return ours ? lua_touserdata(L, index) : nullptr;
}

LuaValue Adopt(lua_State* L, int index, const Captured& captured,
               const std::weak_ptr<LuaState>& state) noexcept {
  try {
    switch (captured.type) {
      case LUA_TBOOLEAN:
        return lua_toboolean(L, index) != 0;
      case LUA_TNUMBER:
        // Keeps Lua's two number kinds apart: 3 becomes an int64, 3.0 a double.
        if (lua_isinteger(L, index)) return static_cast<std::int64_t>(lua_tointeger(L, index));
        return static_cast<double>(lua_tonumber(L, index));
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);  // a string already: no conversion
        return std::string(text, length);
      }
      case LUA_TFUNCTION:
        return LuaFunction(state, captured.slot);
      case LUA_TTABLE:
        return LuaTable(state, captured.slot);
      case LUA_TUSERDATA:
        if (captured.sceneObject) {
          auto* box = static_cast<SceneObjectBox*>(const_cast<void*>(captured.sceneObject));
          // A destroyed object still crosses as a weak reference; a box that was already finalised
          // gives none.
          if (box->live) return LuaSceneObject{*box->Object()};
        }
        return std::monostate{};
      default:
        return std::monostate{};
    }
  } catch (...) {
    // Out of memory while copying: the slot is not adopted, so give it back.
    if (captured.slot != LUA_NOREF && lua_checkstack(L, 2)) luaL_unref(L, LUA_REGISTRYINDEX, captured.slot);
    return std::monostate{};
  }
}

void PushNativeFunction(lua_State* L, const LuaNativeFunction& function) {
  auto* box = static_cast<NativeBox*>(lua_newuserdatauv(L, sizeof(NativeBox), 0));
  box->function = nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeBoxMeta);
  lua_setmetatable(L, -2);
  // The box has its metatable and a null pointer before the copy is made, so the finaliser frees
  // the copy even if lua_pushcclosure raises.
  box->function = CopyFunction(function);
  if (!box->function) luaL_error(L, "not enough memory");
  // The box becomes upvalue 1, which keeps it alive as long as the closure and is where CallNative
  // finds it.
  lua_pushcclosure(L, CallNative, 1);
}

void CopyText(char* buffer, std::size_t size, const char* text) noexcept {
  if (size == 0) return;
  if (!text) text = "";
  std::size_t length = std::strlen(text);
  // Cuts the text to leave room for the NUL: size 8 turns "overflowing" into "overflo".
  if (length >= size) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace script::detail
