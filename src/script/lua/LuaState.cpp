/*
 * Runs Lua work for C++ through small C bodies that do their stack work inside a protected call. A
 * typical method checks Usable(), opens a CallScope, fills a context struct and hands its address
 * with a body to Protected(), which gives back a status and an error text. TakeTop() turns a
 * result left on the Lua stack into a C++ value. DoBuffer() and Call() also run a lua_pcall of
 * their own, with the message handler below the function. The scopes share one depth count, which
 * decides whether Close() acts now or when the outermost scope ends.
 */
#include "script/lua/LuaState.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "script/lua/LuaError.h"
#include "script/lua/LuaStack.h"

extern "C" {
#include <lauxlib.h>
}

namespace script {

namespace {

using detail::Captured;

std::string ErrorText(lua_State* L, int index) {
  // The type is tested for a real string because lua_tolstring converts a number in place, which
  // can allocate and so raise outside a protected call. The length keeps zero bytes inside the
  // text.
  if (lua_type(L, index) == LUA_TSTRING) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
  }
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

void WritePanic(const char* text) noexcept {
  try {
    player::EngineLog::Exception(std::string("Lua panic: ") + (text ? text : "?"));
  } catch (...) {
    // The process aborts next: nobody is left to tell that the log line was lost.
  }
}

// Never reached (every call is protected); if it were, Lua could not go on.
int Panic(lua_State* L) {
  WritePanic(lua_tostring(L, -1));
  std::abort();
}

// The bodies below run inside Protected(): RAISES (see LuaStack.h). Argument 1 is the context.
template <class T>
T* ContextOf(lua_State* L) {
  // The cast is unchecked: each body must name the same struct whose address its caller gave to
  // Protected().
  return static_cast<T*>(lua_touserdata(L, 1));
}

int InstallBody(lua_State* L) {
  detail::InstallMetatables(L);
  return 0;
}

int CaptureBody(lua_State* L) {
  detail::Capture(L, 2, ContextOf<Captured>(L));
  return 0;
}

struct NameContext {
  const char* name;
  std::size_t length;
};

// Pushes the segments of a dotted name, one at a time, as `step` asks.
const char* NextSegment(const char* at, const char* end) {
  // Gives the end of the segment that starts at `at`: the next dot, or `end` when there is none. A
  // doubled or trailing dot yields an empty segment, which is then used as the key "".
  const void* dot = std::memchr(at, '.', static_cast<std::size_t>(end - at));
  return dot ? static_cast<const char*>(dot) : end;
}

int LookupBody(lua_State* L) {
  auto* context = ContextOf<NameContext>(L);
  lua_pushglobaltable(L);
  const char* at = context->name;
  const char* end = at + context->length;
  for (;;) {
    const char* stop = NextSegment(at, end);
    const int type = lua_type(L, -1);
    // Userdata may be walked too, since its __index can answer the lookup. Another type, such as
    // the nil of a missing part, ends the walk with nil instead of an indexing error.
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, at, static_cast<std::size_t>(stop - at));
    lua_gettable(L, -2);
    // Drops the parent, so one value is on the stack at each turn. For "ui.panel.Show" that is the
    // globals, then ui, then panel, and Show is returned.
    lua_remove(L, -2);
    if (stop == end) return 1;
    at = stop + 1;
  }
}

struct SetContext {
  const char* name;
  const LuaValue* value;
};

int SetGlobalBody(lua_State* L) {
  auto* context = ContextOf<SetContext>(L);
  detail::PushValue(L, *context->value);
  // The name is one key and is not split at dots: "a.b" sets a global called "a.b", unlike the
  // walk in LookupBody and SetFunctionBody.
  lua_setglobal(L, context->name);
  return 0;
}

struct FunctionContext {
  const char* name;
  std::size_t length;
  const LuaNativeFunction* function;
};

int SetFunctionBody(lua_State* L) {
  auto* context = ContextOf<FunctionContext>(L);
  lua_pushglobaltable(L);
  const char* at = context->name;
  const char* end = at + context->length;
  for (;;) {
    const char* stop = NextSegment(at, end);
    lua_pushlstring(L, at, static_cast<std::size_t>(stop - at));
    if (stop == end) {
      detail::PushNativeFunction(L, *context->function);
      lua_settable(L, -3);
      return 0;
    }
    // The key is copied because lua_gettable consumes it, while the original is still needed to
    // store a new table or to name the key in the error text.
    lua_pushvalue(L, -1);
    const int type = lua_gettable(L, -3);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -2);  // key
      lua_pushvalue(L, -2);  // new table
      // The stack is now parent, key, new table, key, new table, so the parent is at -5. The store
      // takes the upper two and leaves the new table on top, just where an existing one would be.
      lua_settable(L, -5);
    } else if (type != LUA_TTABLE) {
      return luaL_error(L, "'%s' holds a %s, not a table", lua_tostring(L, -2), luaL_typename(L, -1));
    }
    lua_remove(L, -2);  // key
    lua_remove(L, -2);  // parent
    at = stop + 1;
  }
}

struct FieldContext {
  int table;
  const char* key;
  std::size_t length;
};

int GetFieldBody(lua_State* L) {
  auto* context = ContextOf<FieldContext>(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, context->table);
  lua_pushlstring(L, context->key, context->length);
  lua_gettable(L, -2);
  lua_remove(L, -2);
  return 1;
}

struct CallContext {
  int function;
  std::span<const LuaValue> args;
};

// Pushes the function and its arguments; the caller calls them.
int PushCallBody(lua_State* L) {
  auto* context = ContextOf<CallContext>(L);
  // Raises a Lua error when the arguments do not fit, before anything is pushed. The extra slot is
  // for the function.
  luaL_checkstack(L, static_cast<int>(context->args.size()) + 1, "too many arguments");
  lua_rawgeti(L, LUA_REGISTRYINDEX, context->function);
  for (const LuaValue& arg : context->args) detail::PushValue(L, arg);
  return static_cast<int>(context->args.size()) + 1;
}

int CollectBody(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT);
  return 0;
}

int OpenBody(lua_State* L) {
  return detail::OpenLibraries(L);
}

struct BindContext {
  const std::function<void(lua_State*)>* body;
  bool threw;
  char error[detail::kErrorTextSize];
};

// A Lua error raised inside the body unwinds through this frame, which holds no C++ object.
void InvokeBind(lua_State* L, BindContext* context) noexcept {
  try {
    (*context->body)(L);
  } catch (const std::exception& e) {
    context->threw = true;
    detail::CopyText(context->error, sizeof context->error, e.what());
  } catch (...) {
    context->threw = true;
    detail::CopyText(context->error, sizeof context->error, "unknown C++ exception");
  }
}

int BindBody(lua_State* L) {
  InvokeBind(L, ContextOf<BindContext>(L));
  return 0;
}

}  // namespace

// Keeps the state alive and counts the calls under way, so that a Close() from inside a call
// waits for the outermost one to return.
struct LuaState::CallScope {
  std::shared_ptr<LuaState> state;
  explicit CallScope(LuaState& s) : state(s.shared_from_this()) { ++state->_depth; }
  ~CallScope() {
    // Only the outermost scope closes: going from depth 2 to 1 does nothing. The `state` member is
    // released after this body, so the LuaState outlives CloseNow().
    if (--state->_depth == 0 && state->_closing) state->CloseNow();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

LuaState::LuaState(std::string name) : _name(std::move(name)), _mainThread(std::this_thread::get_id()) {}

std::shared_ptr<LuaState> LuaState::Create(std::string name) {
  std::shared_ptr<LuaState> state(new LuaState(std::move(name)));
  state->_L = luaL_newstate();
  if (!state->_L) throw LuaError("cannot make a Lua state (out of memory)");
  detail::SetOwner(state->_L, state.get());
  lua_atpanic(state->_L, Panic);
  // The scope calls shared_from_this(), so it can be made only once `state` owns the object. If
  // the setup throws, the last shared_ptr goes and the destructor closes the Lua state.
  CallScope scope(*state);
  std::string error;
  if (state->Protected(InstallBody, nullptr, 0, 0, &error) != LUA_OK)
    throw LuaError("cannot set up the Lua state: " + error);
  return state;
}

LuaState::~LuaState() {
  CloseNow();
}

void LuaState::Close() {
  if (_depth > 0) {
    _closing = true;
    return;
  }
  CloseNow();
}

void LuaState::CloseNow() {
  if (!_L) return;
  lua_State* L = _L;
  _closing = true;  // finalisers that call back find the state closed
  lua_close(L);
  // From here the null handle marks the state as closed, so _closing can be reset. The queued
  // values are cleared after that, when ReleaseSlot() no longer touches Lua.
  _L = nullptr;
  _closing = false;
  _pushed.clear();
}

lua_State* LuaState::Handle() const {
  // The thread is checked first, so a call from another thread is refused before it reads _closing
  // and _L, which have no lock.
  if (!IsMainThread()) throw LuaError("the Lua state \"" + _name + "\" is used off the main thread");
  if (IsClosed()) throw LuaError("the Lua state \"" + _name + "\" is closed");
  return _L;
}

std::shared_ptr<LuaState> LuaState::FromHandle(lua_State* L) {
  if (!L) return nullptr;
  LuaState* owner = detail::OwnerOf(L);
  // The lock gives null once the owner's destructor has begun, for example to a finaliser that
  // lua_close runs there.
  return owner ? owner->weak_from_this().lock() : nullptr;
}

int LuaState::Protected(int (*body)(lua_State*), void* context, int args, int results, std::string* error) {
  lua_State* L = _L;
  const int base = lua_gettop(L) - args;
  // This check cannot raise, unlike luaL_checkstack. On failure the arguments are dropped as on
  // any other failure, so callers see one contract.
  if (!lua_checkstack(L, 3 + (results > args ? results - args : 0))) {
    lua_settop(L, base);
    if (error) *error = "no stack space left for a Lua call";
    return LUA_ERRMEM;
  }
  lua_pushcfunction(L, detail::MessageHandler);
  lua_pushcfunction(L, body);
  lua_pushlightuserdata(L, context);
  // Moves the three new entries below the arguments. With one argument and base 4, the value goes
  // from slot 5 to 8, and handler, body and context take 5, 6 and 7. Results then start at 6, and
  // removing the handler shifts them down to 5.
  lua_rotate(L, base + 1, 3);
  const int status = lua_pcall(L, args + 1, results, base + 1);
  if (status != LUA_OK) {
    // The text must be copied before the stack is cut, since Lua may free the string once nothing
    // holds it.
    if (error) *error = ErrorText(L, -1);
    lua_settop(L, base);
    return status;
  }
  lua_remove(L, base + 1);
  return LUA_OK;
}

void LuaState::ReportError(const std::string& text) const {
  ErrorOutput output = _errorOutput;  // the hook may replace itself
  if (!output) return;
  player::CallGuarded("Lua error output", [&] { output(text); });
}

LuaValue LuaState::TakeTop() {
  lua_State* L = _L;
  Captured captured;
  const int type = lua_type(L, -1);
  if (type == LUA_TFUNCTION || type == LUA_TTABLE) {
    // Protected() consumes its argument, so a copy is passed. The original stays on the stack for
    // Adopt() and is popped last. If the capture fails, the value comes back empty and the error
    // is not reported.
    lua_pushvalue(L, -1);
    std::string error;
    if (Protected(CaptureBody, &captured, 1, 0, &error) != LUA_OK) {
      lua_pop(L, 1);
      return {};
    }
  } else {
    detail::Capture(L, -1, &captured);
  }
  LuaValue value = detail::Adopt(L, -1, captured, weak_from_this());
  lua_pop(L, 1);
  return value;
}

bool LuaState::OpenLibraries(bool extended) {
  if (!Usable()) return false;
  CallScope scope(*this);
  std::string error;
  if (Protected(OpenBody, &extended, 0, 0, &error) != LUA_OK) {
    ReportError(error);
    return false;
  }
  return true;
}

LuaResult LuaState::DoBuffer(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (!Usable()) return {};
  CallScope scope(*this);
  lua_State* L = _L;
  const int base = lua_gettop(L);
  if (!lua_checkstack(L, 3)) return {};
  lua_pushcfunction(L, detail::MessageHandler);
  int status =
      luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), name.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L, 0, 1, base + 1);
  if (status != LUA_OK) {
    std::string text = ErrorText(L, -1);
    lua_settop(L, base);
    ReportError(text);
    return {};
  }
  LuaResult result{true, TakeTop()};
  lua_settop(L, base);
  return result;
}

LuaResult LuaState::DoString(std::string_view text, const std::string& name) {
  return DoBuffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), name);
}

LuaValue LuaState::GetValue(const std::string& name) {
  if (!Usable()) return {};
  CallScope scope(*this);
  NameContext context{name.data(), name.size()};
  std::string error;
  if (Protected(LookupBody, &context, 0, 1, &error) != LUA_OK) {
    ReportError(error);
    return {};
  }
  return TakeTop();
}

LuaValue LuaState::GetField(const LuaTable& table, const std::string& key) {
  // A slot number has meaning only in the registry of its own state, so a table of another or a
  // destroyed state is refused.
  if (!Usable() || table.State().get() != this) return {};
  CallScope scope(*this);
  FieldContext context{table.Slot(), key.data(), key.size()};
  std::string error;
  if (Protected(GetFieldBody, &context, 0, 1, &error) != LUA_OK) {
    ReportError(error);
    return {};
  }
  return TakeTop();
}

void LuaState::PushString(std::string_view text) {
  _pushed.emplace_back(std::string(text));
}

bool LuaState::SetGlobal(const std::string& name) {
  LuaValue value;
  if (!_pushed.empty()) {
    // Takes the latest queued text first: after "a" and "b", the next call assigns "b". The entry
    // is gone even if the assignment then fails.
    value = std::move(_pushed.back());
    _pushed.pop_back();
  }
  return SetGlobal(name, value);
}

bool LuaState::SetGlobal(const std::string& name, const LuaValue& value) {
  if (!Usable()) return false;
  CallScope scope(*this);
  SetContext context{name.c_str(), &value};
  std::string error;
  if (Protected(SetGlobalBody, &context, 0, 0, &error) != LUA_OK) {
    ReportError(error);
    return false;
  }
  return true;
}

bool LuaState::SetGlobalFunction(const std::string& name, LuaNativeFunction function) {
  if (!Usable() || !function) return false;
  CallScope scope(*this);
  FunctionContext context{name.data(), name.size(), &function};
  std::string error;
  if (Protected(SetFunctionBody, &context, 0, 0, &error) != LUA_OK) {
    ReportError(error);
    return false;
  }
  return true;
}

LuaResult LuaState::Call(const LuaFunction& function, std::span<const LuaValue> args) {
  if (!Usable() || function.State().get() != this) return {};
  CallScope scope(*this);
  lua_State* L = _L;
  const int base = lua_gettop(L);
  if (!lua_checkstack(L, 2)) return {};
  // The handler goes in at base + 1 before Protected() leaves the function and its arguments above
  // it, ready for lua_pcall. Pushing them is protected separately because PushValue may raise.
  lua_pushcfunction(L, detail::MessageHandler);
  CallContext context{function.Slot(), args};
  std::string error;
  int status = Protected(PushCallBody, &context, 0, static_cast<int>(args.size()) + 1, &error);
  if (status == LUA_OK) {
    status = lua_pcall(L, static_cast<int>(args.size()), 1, base + 1);
    if (status != LUA_OK) error = ErrorText(L, -1);
  }
  if (status != LUA_OK) {
    lua_settop(L, base);
    ReportError(error);
    return {};
  }
  LuaResult result{true, TakeTop()};
  lua_settop(L, base);
  return result;
}

void LuaState::Collect() {
  if (!Usable()) return;
  CallScope scope(*this);
  std::string error;
  if (Protected(CollectBody, nullptr, 0, 0, &error) != LUA_OK) ReportError(error);
}

bool LuaState::RunProtected(const std::function<void(lua_State*)>& body, std::string* error) {
  if (!Usable() || !body) {
    if (error) *error = IsClosed() ? "the Lua state is closed" : "no function";
    return false;
  }
  CallScope scope(*this);
  BindContext context{&body, false, {}};
  std::string raised;
  // A Lua error in the body shows up here as a status and unwinds by longjmp, so the body must
  // hold no object with a destructor when it raises. A C++ exception leaves the status LUA_OK and
  // is seen only in `threw`.
  if (Protected(BindBody, &context, 0, 0, &raised) != LUA_OK) {
    if (error) *error = raised;
    return false;
  }
  if (context.threw) {
    if (error) *error = context.error;
    return false;
  }
  return true;
}

void LuaState::ReleaseSlot(int slot) {
  // A closed state needs no release, as its registry went with it.
  if (slot == LUA_NOREF || slot == LUA_REFNIL || !Usable()) return;
  if (lua_checkstack(_L, 2)) luaL_unref(_L, LUA_REGISTRYINDEX, slot);
}

}  // namespace script
