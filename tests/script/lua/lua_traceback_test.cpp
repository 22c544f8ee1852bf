// The traceback form of every failed call, checked whole on real stacks: named C and Lua
// functions, a metamethod under its full event name, a function without a name, a tail call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/lua/LuaState.h"

using namespace script;

namespace {

// Runs failing chunks on real Lua states and compares the whole text handed to the error output
// with a literal, so a changed frame label, quote or order fails the test. A row holds a label for
// the test trace, the chunk's name, which comes back inside [string "..."], the code and the
// expected text. The rows share one state, so a global set by one row is still there for the next.
// The second test uses a state on which OpenLibraries was not called.
struct Case {
  const char* what;
  const char* name;
  const char* code;
  const char* traceback;
};

TEST(LuaTracebackTest, OneLinePerFrameWithAGraveAccentBeforeTheName) {
  const Case cases[] = {
      {"named frames", "ui/panel",
       "local panel = setmetatable({}, { __index = function(t, k)\n"
       "  error('no field ' .. k)\n"
       "end })\n"
       "local function show() return panel.title .. '!' end\n"
       "function ShowPanel() local s = show() return s end\n"
       "ShowPanel()",
       "[string \"ui/panel\"]:2: no field title\n"
       "stack traceback:\n"
       "\t[C]: in function `error'\n"
       "\t[string \"ui/panel\"]:2: in function `__index'\n"
       "\t[string \"ui/panel\"]:4: in function `show'\n"
       "\t[string \"ui/panel\"]:5: in function `ShowPanel'\n"
       "\t[string \"ui/panel\"]:6: in main chunk"},
      {"unnamed and tail-called", "b",
       "local function fail() local x = nil; return x.y end\n"
       "local function hop() return fail() end\n"
       "local function mk() return function() local r = hop() return r end end\n"
       "mk()()",
       "[string \"b\"]:1: attempt to index a nil value (local 'x')\n"
       "stack traceback:\n"
       "\t[string \"b\"]:1: in function <[string \"b\"]:1>\n"
       "\t(...tail calls...)\n"
       "\t[string \"b\"]:3: in function <[string \"b\"]:3>\n"
       "\t[string \"b\"]:4: in main chunk"},
      {"C function found by its module", "c",
       "local function sorter() return table.sort end\n"
       "local function by() return (table.unpack or unpack)({}) < 1 end\n"
       "sorter()({ 2, 1 }, function(a, b) return by() end)",
       "[string \"c\"]:2: attempt to compare nil with number\n"
       "stack traceback:\n"
       "\t[string \"c\"]:2: in function <[string \"c\"]:2>\n"
       "\t(...tail calls...)\n"
       "\t[C]: in function `table.sort'\n"
       "\t[string \"c\"]:3: in main chunk"},
  };
  auto state = LuaState::Create("traceback");
  ASSERT_TRUE(state->OpenLibraries(false));
  std::vector<std::string> errors;
  state->SetErrorOutput([&](const std::string& text) { errors.push_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list outlives a row, so it is emptied first; the size check then proves that this one
    // failure was reported exactly once.
    errors.clear();
    EXPECT_FALSE(state->DoString(c.code, c.name).success);
    // An ASSERT, because the next line reads errors[0], which does not exist in an empty list.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.traceback);
  }
}

TEST(LuaTracebackTest, AStateWithoutLibrariesStillGetsOne) {
  auto state = LuaState::Create("bare");
  std::string error;
  state->SetErrorOutput([&](const std::string& text) { error = text; });
  EXPECT_FALSE(state->DoString("local function go() Missing() end\ngo()", "bare").success);
  EXPECT_EQ(error,
            "[string \"bare\"]:1: attempt to call a nil value (global 'Missing')\n"
            "stack traceback:\n"
            "\t[string \"bare\"]:1: in function `go'\n"
            "\t[string \"bare\"]:2: in main chunk");
}

}  // namespace
