#pragma once
// One Lua 5.4 state and everything C++ does with it: run a text chunk, look a value up by name,
// set globals, call a function, collect garbage, close. It serves `require` from a loader hook and
// reports every failed call to an error output hook with the traceback of docs/lua-binding.md.
//
// Lua raises errors by longjmp, which skips C++ destructors. So every call into Lua runs as a
// protected call, and the code that runs inside one (lua/LuaStack.h) makes no C++ object with a
// destructor; a failure comes back as a result, never as an exception, and the state stays
// usable. Lua's panic is never reached.
//
// Always held by a shared_ptr (Create). Main thread only: the thread that created the state. A
// state may be closed while one of its calls is running (a bound function that tears the script
// world down): it then reads as closed at once and is closed for real when the outermost call
// returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "script/lua/LuaValue.h"

struct lua_State;

namespace script {

// A C++ function callable from Lua. It gets the call's arguments as values and gives one result.
// An exception it throws becomes a Lua error in the calling script: the caller's position, then
// the exception's text.
using LuaNativeFunction = std::function<LuaValue(std::vector<LuaValue>& args)>;

class LuaState : public std::enable_shared_from_this<LuaState> {
 public:
  // The script text of a required module, or none when there is no such module.
  using Loader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& moduleName)>;
  // Gets the error text of every failed call (message, then the traceback).
  using ErrorOutput = std::function<void(const std::string& errorText)>;

  // A new state without libraries (OpenLibraries adds them). Throws LuaError when Lua cannot
  // make one (out of memory).
  static std::shared_ptr<LuaState> Create(std::string name);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  const std::string& Name() const { return _name; }
  bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }
  bool IsClosed() const { return _closing || _L == nullptr; }
  // Closes the state (at once, or when the running call returns). References die with it.
  void Close();

  // The native handle, for bind functions. Throws LuaError off the main thread and after Close.
  lua_State* Handle() const;
  // The state a native handle belongs to (also a coroutine of it); none for a foreign handle.
  static std::shared_ptr<LuaState> FromHandle(lua_State* L);

  // The libraries of docs/lua-binding.md: the standard set, and with `extended` also the os time
  // functions. Never io, debug, a shell or native code. May be called again (adds what is missing).
  bool OpenLibraries(bool extended);

  void SetLoader(Loader loader) { _loader = std::move(loader); }
  bool HasLoader() const { return static_cast<bool>(_loader); }
  const Loader& GetLoader() const { return _loader; }
  void SetErrorOutput(ErrorOutput output) { _errorOutput = std::move(output); }

  // Runs `bytes` as a text chunk named `name` (given to Lua as is: `[string "name"]:4:`). Binary
  // (precompiled) chunks are refused. The result is the chunk's first return value.
  LuaResult DoBuffer(std::span<const std::uint8_t> bytes, const std::string& name);
  LuaResult DoString(std::string_view text, const std::string& name);
  // The value under a global name; a dotted name ("ui.panel.Show") walks tables. None when a part
  // is missing or the lookup raised (the error goes to the error output).
  LuaValue GetValue(const std::string& name);
  // The value of table[key] (metamethods apply).
  LuaValue GetField(const LuaTable& table, const std::string& key);
  // PushString queues a value that the next SetGlobal assigns (nil when nothing is queued).
  void PushString(std::string_view text);
  bool SetGlobal(const std::string& name);
  bool SetGlobal(const std::string& name, const LuaValue& value);
  // Makes a native function callable from Lua under a global (dotted) name; the tables on the way
  // are made when missing.
  bool SetGlobalFunction(const std::string& name, LuaNativeFunction function);
  // Calls a Lua function (first result; none and the error output on failure).
  LuaResult Call(const LuaFunction& function, std::span<const LuaValue> args);
  // A full garbage collection.
  void Collect();
  // Runs a bind function with the native handle in a protected call. A C++ exception or a Lua
  // error it raises gives false and its text in `error`.
  bool RunProtected(const std::function<void(lua_State*)>& body, std::string* error);

  // For the binding's own code.
  lua_State* RawHandle() const { return _L; }
  void ReleaseSlot(int slot);

 private:
  explicit LuaState(std::string name);
  struct CallScope;
  bool Usable() const { return IsMainThread() && !IsClosed(); }
  // Calls `body` protected, with the traceback handler, as body(context, the `args` values at the
  // top of the stack). On success the `results` values replace the args; on failure the args are
  // gone, the text is in `error` and the Lua status is returned.
  int Protected(int (*body)(lua_State*), void* context, int args, int results, std::string* error);
  void ReportError(const std::string& text) const;
  // Pops the value at the top and gives it as a C++ value.
  LuaValue TakeTop();
  void CloseNow();

  std::string _name;
  lua_State* _L = nullptr;
  std::thread::id _mainThread;
  int _depth = 0;
  bool _closing = false;
  Loader _loader;
  ErrorOutput _errorOutput;
  std::vector<LuaValue> _pushed;
};

}  // namespace script
