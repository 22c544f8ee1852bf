// The binding's state on real Lua 5.4: values both ways, scene objects that die, text-only chunks,
// the libraries per flag, failures that leave the state usable, native functions and their
// exceptions, and a state closed from inside one of its own calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/EngineLog.h"
#include "player/ProjectError.h"
#include "script/lua/LuaError.h"
#include "script/lua/LuaState.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

extern "C" {
#include <lua.h>
}

using namespace script;

namespace {

// Each test gets its own LuaState and talks to it through script text, globals and calls, checking
// both the value that crosses and the text that is reported. Failures inside Lua do not throw into
// C++: the result carries success as false and a none value, and the message with its traceback
// goes to the error output, which the fixture collects in errors. Handle is the exception, as it
// throws once the state is closed. Libraries are not opened by Create, so a test whose scripts
// need them opens them first.
struct LuaStateTest : ::testing::Test {
  testsupport::TestEngine test;
  std::shared_ptr<LuaState> state = LuaState::Create("test");
  std::vector<std::string> errors;

  void SetUp() override {
    player::EngineLog::SetEcho(false);
    state->SetErrorOutput([this](const std::string& text) { errors.push_back(text); });
  }
  void TearDown() override { player::EngineLog::SetEcho(true); }

  LuaResult Run(const std::string& code, const std::string& name = "test") {
    return state->DoString(code, name);
  }
  // Only the value is kept, so a failing expression looks like nil here. Tests that care about the
  // difference use Run and check success.
  LuaValue Eval(const std::string& expression) { return Run("return " + expression).value; }
  std::string LastError() const { return errors.empty() ? std::string() : errors.back(); }
};

TEST_F(LuaStateTest, LuaValuesArriveAsTheirCppKinds) {
  ASSERT_TRUE(state->OpenLibraries(false));
  EXPECT_TRUE(IsNone(Eval("nil")));
  EXPECT_EQ(std::get<bool>(Eval("1 < 2")), true);
  // The largest 64-bit integer has no exact double, so this holds only if integers cross without a
  // detour through floating point.
  EXPECT_EQ(std::get<std::int64_t>(Eval("math.maxinteger")), INT64_MAX);
  // In Lua the / operator gives a float even for two integers.
  EXPECT_EQ(std::get<double>(Eval("3 / 2")), 1.5);
  // Lua decodes the escapes into four bytes: a, zero, b and 0xFF. The explicit length keeps the
  // expected text from ending at the zero, and shows that strings cross as bytes, not as checked
  // UTF-8.
  EXPECT_EQ(std::get<std::string>(Eval("'a\\0b\\255'")), std::string("a\0b\xff", 4));
  EXPECT_TRUE(std::get<LuaFunction>(Eval("print")).IsAlive());
  EXPECT_TRUE(std::get<LuaTable>(Eval("{}")).IsAlive());
  EXPECT_TRUE(IsNone(Eval("coroutine.create(print)")));  // not a kind that crosses
}

TEST_F(LuaStateTest, CppValuesArriveAsTheirLuaKindsAndComeBack) {
  ASSERT_TRUE(state->OpenLibraries(false));
  // Returning its arguments untouched, this function sends each value into Lua and back out in one
  // call.
  const LuaFunction identity = std::get<LuaFunction>(Run("return function(...) return ... end").value);
  const LuaTable table = std::get<LuaTable>(Eval("{ answer = 42 }"));
  struct Case {
    LuaValue value;
    const char* luaType;
  };
  const Case cases[] = {
      {std::monostate{}, "nil"},       {true, "boolean"},
      {std::int64_t{-7}, "integer"},   {2.25, "float"},
      {std::string("text"), "string"}, {LuaBytes{0, 1, 0xfe}, "string"},
      {identity, "function"},          {table, "table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.luaType);
    ASSERT_TRUE(state->SetGlobal("v", c.value));
    // math.type tells integer from float but gives nil for a value that is no number, and then
    // type names the kind. For -7 the first half answers "integer"; for a table the second answers
    // "table".
    EXPECT_EQ(std::get<std::string>(Eval("math.type(v) or type(v)")), c.luaType);
    const LuaResult back = state->Call(identity, std::vector<LuaValue>{c.value});
    ASSERT_TRUE(back.success);
    if (const auto* bytes = std::get_if<LuaBytes>(&c.value)) {
      // Lua has one string kind: a byte block comes back as a text of the same bytes.
      EXPECT_EQ(std::get<std::string>(back.value), std::string(bytes->begin(), bytes->end()));
    } else if (const auto* f = std::get_if<LuaFunction>(&c.value)) {
      // Functions and tables cross as references, so identity is compared, not content.
      EXPECT_TRUE(std::get<LuaFunction>(back.value).RawEquals(*f));
    } else if (const auto* t = std::get_if<LuaTable>(&c.value)) {
      EXPECT_TRUE(std::get<LuaTable>(back.value).RawEquals(*t));
    } else {
      // Comparing the variant's index checks the kind: -7 must return as an integer and 2.25 as a
      // double.
      EXPECT_EQ(back.value.index(), c.value.index());
    }
  }
  EXPECT_EQ(std::get<std::int64_t>(state->GetField(table, "answer")), 42);
  EXPECT_TRUE(errors.empty()) << LastError();
}

TEST_F(LuaStateTest, SceneObjectReadsAsGoneOnceDestroyed) {
  ASSERT_TRUE(state->OpenLibraries(false));
  auto object = test.Engine().CreateObject("OkButton");
  ASSERT_TRUE(state->SetGlobal("obj", LuaSceneObject{object}));
  EXPECT_EQ(std::get<std::string>(Eval("obj.name .. ' ' .. tostring(obj:IsAlive()) .. ' ' .. tostring(obj)")),
            "OkButton true SceneObject: OkButton");
  const LuaValue back = Eval("obj");
  // The same object comes back, not a copy of it.
  EXPECT_EQ(std::get<LuaSceneObject>(back).Get(), object);

  test.Engine().Destroy(object.get());
  test.RunFrame();
  // The test's own share keeps the memory; the object is destroyed all the same.
  EXPECT_EQ(std::get<bool>(Eval("obj:IsAlive()")), false);
  // IsAlive and tostring still answer for a destroyed object, while reading a field such as name
  // raises. Scripts can therefore test an object before they use it.
  EXPECT_EQ(std::get<std::string>(Eval("tostring(obj)")), "SceneObject: destroyed");
  EXPECT_FALSE(Run("return obj.name", "click").success);
  EXPECT_NE(LastError().find("[string \"click\"]:1: attempt to use a destroyed scene object"),
            std::string::npos)
      << LastError();
  // The value still crosses as a scene object, but Get gives null although the test holds a share.
  // C++ code has to check Get before it uses the result.
  EXPECT_EQ(std::get<LuaSceneObject>(Eval("obj")).Get(), nullptr);
  // Scripts never reach the finaliser.
  EXPECT_EQ(std::get<std::string>(Eval("getmetatable(obj)")), "SceneObject");
  // Dropping the test's share changes nothing for the script: the Lua value keeps answering that
  // the object is gone.
  object.reset();
  EXPECT_EQ(std::get<bool>(Eval("obj:IsAlive()")), false);
}

TEST_F(LuaStateTest, ChunkNamesReachLuaAsGiven) {
  ASSERT_TRUE(state->OpenLibraries(false));
  EXPECT_FALSE(Run("local a = 1\nerror('boom')", "ui/main").success);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // traceback follows after the newline.
  EXPECT_EQ(LastError().rfind("[string \"ui/main\"]:2: boom\n", 0), 0u) << LastError();
  EXPECT_FALSE(Run("\n\nerror('boom')", "\nGlobalFunction").success);
  EXPECT_EQ(LastError().rfind("[string \"...\"]:3: boom\n", 0), 0u) << LastError();
}

TEST_F(LuaStateTest, PrecompiledChunksAreRefused) {
  ASSERT_TRUE(state->OpenLibraries(false));
  const std::string bytecode = std::get<std::string>(Eval("string.dump(function() return 1 end)"));
  // The escape byte opens Lua's signature for precompiled chunks; the check makes sure the next
  // step is really given bytecode.
  ASSERT_EQ(bytecode[0], '\x1b');
  EXPECT_FALSE(state->DoString(bytecode, "bytes").success);
  EXPECT_NE(LastError().find("attempt to load a binary chunk (mode is 't')"), std::string::npos)
      << LastError();
  // load inside Lua is held to text mode as well, whatever mode the script asks for.
  ASSERT_TRUE(state->SetGlobal("code", bytecode));
  // load reports failure as nil plus a message, and select picks the message. It names mode 't'
  // although the script asked for 'b'.
  EXPECT_EQ(std::get<std::string>(Eval("select(2, load(code, 'x', 'b'))")),
            "attempt to load a binary chunk (mode is 't')");
  // load keeps its environment argument, and its absence.
  EXPECT_EQ(std::get<std::int64_t>(Eval("load('return x', 'env', 't', { x = 5 })()")), 5);
  // Lua's load takes an explicit nil as the environment itself, and the chunk would then fail on
  // print. A missing argument has to stay missing.
  EXPECT_EQ(std::get<std::string>(Eval("load('return type(print)')()")), "function");
}

TEST_F(LuaStateTest, LibrariesPerFlagNeverReachAShellNativeCodeOrFiles) {
  // A row holds one expression and the text it must give under the standard and the extended flag.
  // Joining several type names lets one row cover a group of functions.
  struct Case {
    const char* expression;
    const char* standard;
    const char* extended;
  };
  // Rows about os start with "os and" and end in '-', because indexing the missing table under the
  // standard flag would raise. Stock Lua 5.4 has four package searchers; two are left here.
  const Case cases[] = {
      {"type(string.format) .. type(table.concat) .. type(math.floor)", "functionfunctionfunction",
       "functionfunctionfunction"},
      {"type(coroutine.wrap) .. type(utf8.char) .. type(require)", "functionfunctionfunction",
       "functionfunctionfunction"},
      {"type(io) .. type(debug) .. type(dofile) .. type(loadfile)", "nilnilnilnil", "nilnilnilnil"},
      {"type(package.loadlib) .. type(package.cpath) .. type(package.path) .. type(package.searchpath)",
       "nilnilnilnil", "nilnilnilnil"},
      {"tostring(#package.searchers)", "2", "2"},
      {"type(os)", "nil", "table"},
      {"os and (type(os.time) .. type(os.clock) .. type(os.date) .. type(os.difftime)) or '-'", "-",
       "functionfunctionfunctionfunction"},
      {"os and (type(os.execute) .. type(os.exit) .. type(os.getenv) .. type(os.remove)) or '-'", "-",
       "nilnilnilnil"},
      {"os and (type(os.rename) .. type(os.tmpname) .. type(os.setlocale)) or '-'", "-", "nilnilnil"},
  };
  for (bool extended : {false, true}) {
    // A new state for each flag keeps the libraries opened in the first round out of the second.
    auto fresh = LuaState::Create("libs");
    ASSERT_TRUE(fresh->OpenLibraries(extended));
    ASSERT_TRUE(fresh->OpenLibraries(extended));  // a second opening changes nothing
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.expression) + (extended ? " (extended)" : " (standard)"));
      const LuaResult result = fresh->DoString(std::string("return ") + c.expression, "libs");
      ASSERT_TRUE(result.success);
      EXPECT_EQ(std::get<std::string>(result.value), extended ? c.extended : c.standard);
    }
  }
}

TEST_F(LuaStateTest, ModulesComeOnlyFromTheLoader) {
  ASSERT_TRUE(state->OpenLibraries(false));
  testsupport::TempFolder folder;
  // The file exists and sets a global when it runs, so a search of the disk would succeed and
  // leave a trace.
  folder.Write("evil.lua", "loaded_from_disk = true return {}");
  std::vector<std::string> asked;
  // An empty optional means the loader has no such module; otherwise the bytes are compiled as the
  // module's source.
  state->SetLoader([&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    asked.push_back(name);
    if (name != "ui.main") return std::nullopt;
    const std::string code = "local m = {} function m.Hello() return 'hi' end return m";
    return std::vector<std::uint8_t>(code.begin(), code.end());
  });
  ASSERT_TRUE(state->SetGlobal("dir", folder.Path().string()));
  // The script points package.path at the folder with the file, and require must still not look
  // there.
  EXPECT_FALSE(Run("package.path = dir .. '/?.lua'; return require('evil')").success);
  EXPECT_NE(LastError().find("module 'evil' not found"), std::string::npos) << LastError();
  // The loader's miss adds its own line to the message of require.
  EXPECT_NE(LastError().find("no script 'evil' in the script store"), std::string::npos) << LastError();
  EXPECT_TRUE(IsNone(Eval("loaded_from_disk")));
  EXPECT_EQ(std::get<std::string>(Eval("require('ui.main').Hello()")), "hi");
  EXPECT_EQ(std::get<bool>(Eval("require('ui.main') == package.loaded['ui.main']")), true);
  // ui.main is required twice but asked for once: the second require takes it from package.loaded.
  EXPECT_EQ(asked, (std::vector<std::string>{"evil", "ui.main"}));
}

TEST_F(LuaStateTest, BrokenModulesAndThrowingLoadersFailTheRequireOnly) {
  ASSERT_TRUE(state->OpenLibraries(false));
  state->SetLoader([](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    if (name == "throws") throw std::runtime_error("store is broken");
    // The table is not closed, so the loader succeeds and the failure comes from compiling its
    // text.
    const std::string code = "return {";
    return std::vector<std::uint8_t>(code.begin(), code.end());
  });
  EXPECT_FALSE(Run("require 'syntax'").success);
  EXPECT_NE(LastError().find("error loading module 'syntax':"), std::string::npos) << LastError();
  EXPECT_FALSE(Run("require 'throws'").success);
  // An exception from the loader becomes an ordinary require error under the same prefix as a
  // syntax error, with the exception's text at the end.
  EXPECT_NE(LastError().find("error loading module 'throws': store is broken"), std::string::npos)
      << LastError();
  EXPECT_EQ(std::get<std::int64_t>(Eval("1 + 1")), 2);
}

TEST_F(LuaStateTest, FailuresLeaveTheStateUsable) {
  ASSERT_TRUE(state->OpenLibraries(false));
  struct Case {
    const char* what;
    const char* code;
    const char* message;
  };
  // The last two rows raise tables. One with __tostring is reported by the text that gives; one
  // without is described by its type.
  const Case cases[] = {
      {"syntax", "return = 1", "[string \"test\"]:1: unexpected symbol near '='"},
      {"runtime", "local t = nil\nreturn t.x",
       "[string \"test\"]:2: attempt to index a nil value (local 't')"},
      {"error object", "error(setmetatable({}, { __tostring = function() return 'custom' end }))", "custom"},
      {"no string", "error({})", "(error object is a table value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row so that the count below proves one report per failure, neither none nor
    // two.
    errors.clear();
    const LuaResult result = Run(c.code);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(IsNone(result.value));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    EXPECT_EQ(std::get<std::int64_t>(Eval("40 + 2")), 42);
  }
  // Endless recursion overflows the stack; its traceback keeps the first and last frames only.
  errors.clear();
  // The addition matters: a plain "return f()" is a tail call, which reuses its frame and would
  // loop forever instead of overflowing the stack.
  EXPECT_FALSE(Run("local function f() return 1 + f() end\nreturn f()").success);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("stack overflow"), std::string::npos) << errors[0].substr(0, 200);
  EXPECT_NE(errors[0].find("\n\t...\t(skipping "), std::string::npos);
  // The overflow is many frames deep, so the size stays bounded only because the middle of the
  // traceback is skipped.
  EXPECT_LT(errors[0].size(), 4000u);
  EXPECT_EQ(std::get<std::int64_t>(Eval("40 + 2")), 42);
}

TEST_F(LuaStateTest, NativeFunctionsTurnExceptionsIntoLuaErrors) {
  ASSERT_TRUE(state->OpenLibraries(false));
  std::vector<LuaValue> seen;
  ASSERT_TRUE(state->SetGlobalFunction("Native.Sum", [&](std::vector<LuaValue>& args) -> LuaValue {
    // The values are copied out so that they can be checked after the call has ended.
    seen = args;
    std::int64_t sum = 0;
    for (const LuaValue& a : args) sum += std::get<std::int64_t>(a);  // throws for other kinds
    return sum;
  }));
  ASSERT_TRUE(state->SetGlobalFunction("Native.Fail", [](std::vector<LuaValue>&) -> LuaValue {
    throw std::runtime_error("System.NullReferenceException: no panel");
  }));
  EXPECT_EQ(std::get<std::int64_t>(Eval("Native.Sum(1, 2, 3)")), 6);
  EXPECT_EQ(seen.size(), 3u);
  // The C++ exception is a Lua error at the caller's line that scripts may catch.
  EXPECT_EQ(std::get<std::string>(Eval("select(2, pcall(Native.Fail))")),
            "System.NullReferenceException: no panel");
  // Called from a Lua line, the message gets the chunk and line in front; called by pcall
  // directly, as above, it has no such line and stays bare.
  EXPECT_FALSE(Run("local x = 1\nNative.Fail()", "caller").success);
  EXPECT_EQ(LastError().rfind("[string \"caller\"]:2: System.NullReferenceException: no panel\n", 0), 0u)
      << LastError();
  // The sum stops at 'two', where std::get throws because the argument is a string. The expected
  // words are the standard library's own exception text, so they depend on which library the tests
  // are built with.
  EXPECT_FALSE(Run("Native.Sum(1, 'two', {})").success);
  EXPECT_EQ(LastError().rfind("[string \"test\"]:1: std::get: wrong index for variant\n", 0), 0u)
      << LastError();
  // A function argument stays callable from C++ after the call.
  LuaFunction kept;
  ASSERT_TRUE(state->SetGlobalFunction("Keep", [&](std::vector<LuaValue>& args) -> LuaValue {
    // A missing argument makes at throw, which would reach the script as a Lua error like other
    // exceptions here.
    kept = std::get<LuaFunction>(args.at(0));
    return std::monostate{};
  }));
  ASSERT_TRUE(Run("Keep(function(x) return x * 2 end)").success);
  // Run has returned and the script holds no name for the function; the C++ reference alone keeps
  // it callable, and 21 comes back doubled.
  EXPECT_EQ(std::get<std::int64_t>(state->Call(kept, std::vector<LuaValue>{std::int64_t{21}}).value), 42);
  // A name on the way that is not a table is an error, not a crash.
  ASSERT_TRUE(Run("Taken = 5").success);
  // Taken is a number, so F cannot be placed under it. The registration reports false and does not
  // replace the number.
  EXPECT_FALSE(state->SetGlobalFunction("Taken.F", [](std::vector<LuaValue>&) -> LuaValue { return {}; }));
}

TEST_F(LuaStateTest, LookupsWalkDottedNames) {
  ASSERT_TRUE(state->OpenLibraries(false));
  ASSERT_TRUE(Run("ui = { panel = { Show = function() return 'shown' end } }").success);
  EXPECT_EQ(
      std::get<std::string>(state->Call(std::get<LuaFunction>(state->GetValue("ui.panel.Show")), {}).value),
      "shown");
  // A gap in the middle of the path gives none, just like a missing last name, so callers need not
  // check each step.
  EXPECT_TRUE(IsNone(state->GetValue("ui.missing.Show")));
  EXPECT_TRUE(IsNone(state->GetValue("ui.panel.Show.deeper")));
  // A lookup that raises (a throwing __index) gives none and reports the error.
  ASSERT_TRUE(Run("setmetatable(_G, { __index = function(_, k) error('no global ' .. k) end })").success);
  // Lookups honour metamethods, which means that GetValue can run script code and meet its errors.
  EXPECT_TRUE(IsNone(state->GetValue("Nowhere")));
  EXPECT_NE(LastError().find("no global Nowhere"), std::string::npos) << LastError();
  // PushString queues the value of the next SetGlobal.
  state->PushString("v1");
  ASSERT_TRUE(state->SetGlobal("release"));
  // The raising __index is still in place, but Lua consults it only for absent keys, and release
  // now exists.
  EXPECT_EQ(std::get<std::string>(state->GetValue("release")), "v1");
}

TEST_F(LuaStateTest, ClosedFromInsideItsOwnCall) {
  ASSERT_TRUE(state->OpenLibraries(false));
  ASSERT_TRUE(state->SetGlobalFunction("Quit", [this](std::vector<LuaValue>&) -> LuaValue {
    // Close is called while the chunk that called Quit is still running. The state counts as
    // closed at once, so Handle throws and a nested DoString fails, yet control must still return
    // through the running Lua call.
    state->Close();
    EXPECT_TRUE(state->IsClosed());
    EXPECT_THROW(state->Handle(), LuaError);
    EXPECT_FALSE(state->DoString("return 1", "inner").success);
    return std::monostate{};
  }));
  const LuaFunction before = std::get<LuaFunction>(Eval("print"));
  // The outer chunk still finishes and reports success; the close affects what is started after
  // it.
  EXPECT_TRUE(Run("Quit() return 1").success);
  EXPECT_TRUE(state->IsClosed());
  EXPECT_FALSE(before.IsAlive());
  // A call through a dead reference fails by its result, whereas asking for the handle throws.
  EXPECT_FALSE(state->Call(before, {}).success);
  EXPECT_FALSE(Run("return 1").success);
  EXPECT_THROW(state->Handle(), LuaError);
}

TEST_F(LuaStateTest, AClosedStateRefusesItsHandleWithAProjectErrorOfTheScriptKind) {
  state->Close();
  try {
    state->Handle();
    // Reached only if Handle returns instead of throwing.
    ADD_FAILURE() << "no error";
  } catch (const player::ProjectError& e) {
    // The LuaError that other tests expect is caught here as a ProjectError, so general code can
    // tell script failures by their kind. The message carries the name given to Create.
    EXPECT_EQ(e.Kind(), player::ErrorKind::Script);
    EXPECT_STREQ(e.what(), "the Lua state \"test\" is closed");
  }
}

TEST_F(LuaStateTest, ReferencesDieWithTheirState) {
  auto other = LuaState::Create("other");
  // No libraries are opened in this state; the chunk uses only the language itself.
  const LuaFunction f = std::get<LuaFunction>(other->DoString("return function() return 1 end", "o").value);
  // A reference of another state goes across as nil.
  ASSERT_TRUE(state->SetGlobal("foreign", f));
  EXPECT_TRUE(IsNone(Run("return foreign").value));
  // Call refuses the foreign function as well, even while its own state is alive.
  EXPECT_FALSE(state->Call(f, {}).success);
  // The reference does not own its state: once the last share is gone, f reports itself dead
  // instead of keeping the state open.
  other.reset();
  EXPECT_FALSE(f.IsAlive());
  // The raw handle leads back to the very object that owns it, not to a second wrapper.
  EXPECT_EQ(LuaState::FromHandle(state->Handle()), state);
}

}  // namespace
