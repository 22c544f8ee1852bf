// Lua errors through the manager's handler: titles of hand-made texts, the two lines with the
// crash-report switch off, a real null-reference error grouped by its first script function, the
// order against the "Failed to do" line, CallMyFuntion staying quiet, a throwing reporter.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LuaWorld.h"
#include "bridge/GlobalBridge.h"
#include "data/util/Logger.h"
#include "player/EngineLog.h"
#include "script/CrashReporter.h"
#include "script/LuaErrorHandler.h"
#include "script/LuaManager.h"

using script::LuaValue;

namespace {

// Follows a Lua error from the failing chunk through the manager's handler to the log and the
// crash reporter. Title is checked first, alone, on hand-made texts; the fixture's tests then
// provoke real errors and read the captured lines and the two lists of the DesktopCrashReporter.
// How far the handler goes depends on the GetSupportFirebase hook, so a test that expects a report
// calls SwitchOn before it causes the error. The fixture starts its log capture last, once the
// state is ready.
TEST(LuaErrorTitleTest, TitlesOfHandMadeTexts) {
  // A text that begins with this line is titled by a later stack line if one qualifies. The second
  // row, with another chunk name and message, keeps its first line although a named function
  // follows.
  const std::string marker = "[string \"...\"]:4: System.NullReferenceException: gone\n";
  struct Case {
    const char* what;
    std::string text;
    std::string title;
  };
  // Lines for GlobalFunction and __index are passed over, and a stack line counts only if a line
  // feed follows it: "x:6 ... `Show'" gives the title in row four, where the main chunk comes
  // after it, but not in row five, where the text ends there. If nothing qualifies, the title is
  // the marker line without its line feed, hence the size minus one.
  const Case cases[] = {
      {"no line feed", "[string \"x\"]:1: boom", "[string \"x\"]:1: boom"},
      {"not the marker: first line", "[string \"x\"]:4: boom\n\tx:1: in function `Show'\n",
       "[string \"x\"]:4: boom"},
      {"marker, only wrapper lines",
       marker + "\t[C]: in function `GlobalFunction'\n\tx:4: in function `__index'\n",
       marker.substr(0, marker.size() - 1)},
      {"marker, one named line",
       marker + "\tx:4: in function `__index'\n\tx:6: in function `Show'\n\tx:7: in main chunk",
       "\tx:6: in function `Show'"},
      {"named last line without line feed",
       marker + "\tx:4: in function `__index'\n\tx:6: in function `Show'",
       marker.substr(0, marker.size() - 1)},
      {"doubled grave", marker + "\tx:6: in function ``Show'\n\tx:8: in function `Next'\n",
       "\tx:8: in function `Next'"},
      {"unnamed function", marker + "\tx:6: in function <x:5>\n", marker.substr(0, marker.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LuaErrorHandler::Title(c.text), c.title);
  }
}

class ThrowingReporter : public ICrashReporter {
 public:
  // Both calls throw, so the handler meets an exception whichever of them it makes first.
  void Log(const std::string&) override { throw std::runtime_error("reporter is down"); }
  void RecordException(const std::string&) override { throw std::runtime_error("reporter is down"); }
};

struct LuaErrorHandlerTest : ::testing::Test, LuaWorld {
  // The fixture keeps a share of the reporter it installs, so that the tests can read afterwards
  // what the handler sent to it.
  std::shared_ptr<DesktopCrashReporter> reporter = std::make_shared<DesktopCrashReporter>();
  std::shared_ptr<LuaManager> manager;
  std::unique_ptr<player::LogCapture> log;

  void SetUp() override {
    CrashReporter::SetCurrent(reporter);
    Logger::SetDebug(true);
    manager = LuaManager::Instance();
    ASSERT_TRUE(Ready(*manager));
    // The generic wrapper of native calls, here failing as it does for a destroyed object.
    manager->GetMainState()->SetGlobalFunction("GlobalFunction", [](std::vector<LuaValue>&) -> LuaValue {
      // The exception leaves a native function that Lua called. It reaches the handler as an
      // ordinary Lua error, with the position of the calling script line put before the message.
      throw std::runtime_error(
          "System.NullReferenceException: Object reference not set to an instance of an object");
    });
    // Capturing begins after the state has started, so the exact line lists in the tests hold only
    // what the tests themselves cause.
    log = std::make_unique<player::LogCapture>();
  }

  void SwitchOn() {
    GlobalBridge::GetSupportFirebase.SetData([] { return true; }, nullptr);
  }
  // Drops the level of each entry and keeps the order, which the tests compare as well.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& entry : log->Lines()) lines.push_back(entry.second);
    return lines;
  }
};

// Line 4 is inside the __index metamethod; the chunk's name starts with a line break.
const char* const kRepairPanel =
    "local Panel = setmetatable({}, { __index = function(t, key)\n"
    "  -- the wrapper reaches a native object that is gone\n"
    "  local unused = key\n"
    "  local value = GlobalFunction(t, key) return value\n"
    "end })\n"
    "function RepairPanel_Show() local title = Panel.title return title end\n"
    "RepairPanel_Show()";

TEST_F(LuaErrorHandlerTest, SwitchOffWritesTheTwoLinesOnly) {
  // The switch has not been set, which the handler logs as False before it stops: no text, no
  // title and nothing for the reporter. The last line is DoFunction's own.
  EXPECT_FALSE(manager->DoFunction(Code(kRepairPanel), "\nui/repair"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"FireBaseAnalytics.SupportFirebase", "False",
                                               "Failed to do LuaState.DoFunction: \nui/repair"}));
  EXPECT_TRUE(reporter->Logs().empty());
  EXPECT_TRUE(reporter->Exceptions().empty());
}

TEST_F(LuaErrorHandlerTest, ARealNullReferenceIsTitledByItsFirstScriptFunction) {
  SwitchOn();
  EXPECT_FALSE(manager->DoFunction(Code(kRepairPanel), "\nui/repair"));
  // Lua shows the name of a string chunk only up to its first line break and then adds dots, so
  // "\nui/repair" appears here as "...". That gives the text the marker Title looks for.
  const std::string text =
      "[string \"...\"]:4: System.NullReferenceException: Object reference not set to an instance of an "
      "object\n"
      "stack traceback:\n"
      "\t[C]: in function `GlobalFunction'\n"
      "\t[string \"...\"]:4: in function `__index'\n"
      "\t[string \"...\"]:6: in function `RepairPanel_Show'\n"
      "\t[string \"...\"]:7: in main chunk";
  // The frames of GlobalFunction and __index would be the same for many failures, so the title
  // comes from the next one, the function that read Panel.title. The leading tab of the stack line
  // stays in it.
  const std::string title = "\t[string \"...\"]:6: in function `RepairPanel_Show'";
  // The handler runs before the failure is reported to the caller.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"FireBaseAnalytics.SupportFirebase", "True", text, title,
                                               "crash report: " + title,
                                               "Failed to do LuaState.DoFunction: \nui/repair"}));
  // The reporter gets the whole text as a log entry and the title alone as the exception.
  EXPECT_EQ(reporter->Logs(), std::vector<std::string>{text});
  EXPECT_EQ(reporter->Exceptions(), std::vector<std::string>{title});
}

TEST_F(LuaErrorHandlerTest, AnErrorInCallMyFuntionGivesNoneAndNoFailureLine) {
  SwitchOn();
  ASSERT_TRUE(
      manager->DoFunction(Code("function Broken() error('broken on purpose') end return Broken"), "ui/b"));
  // Drops what the definition wrote, so the lines counted below belong to the call alone.
  log->Clear();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(GlobalBridge::LuaManager_CallMyFuntion("Broken", {})));
  const std::vector<std::string> lines = Lines();
  // One line fewer than in the null-reference test: the switch's name, its value, the text, the
  // title and the reporter's line, but no closing "Failed to do" line.
  ASSERT_EQ(lines.size(), 5u);
  // This error does not begin with the marker, so its title is simply the first line of the text.
  EXPECT_EQ(lines[3], "[string \"ui/b\"]:1: broken on purpose");
  EXPECT_EQ(reporter->Exceptions(), std::vector<std::string>{"[string \"ui/b\"]:1: broken on purpose"});
}

TEST_F(LuaErrorHandlerTest, AThrowingReporterOrSwitchIsCaughtInsideTheHandler) {
  SwitchOn();
  // The manager is already running, so the swap takes effect only because the handler uses the
  // reporter that is current when the error happens.
  CrashReporter::SetCurrent(std::make_shared<ThrowingReporter>());
  ASSERT_TRUE(manager->DoFunction(Code("function Broken() error('x') end return Broken"), "ui/b"));
  // The reporter throws while a Lua error is being handled; the caller must still get none and not
  // a C++ exception.
  EXPECT_TRUE(script::IsNone(manager->CallMyFuntion("Broken", std::vector<LuaValue>{})));
  EXPECT_TRUE(log->Contains("crash reporter: reporter is down"));
  // Replaces the working switch with one that throws, so that the handler's other outside call
  // fails too.
  GlobalBridge::GetSupportFirebase.SetData([]() -> bool { throw std::runtime_error("switch is down"); },
                                           nullptr);
  EXPECT_TRUE(script::IsNone(manager->CallMyFuntion("Broken", std::vector<LuaValue>{})));
  EXPECT_TRUE(log->Contains("crash-report switch: switch is down"));
  // The state goes on.
  ASSERT_TRUE(manager->DoFunction(Code("function Fine() return 'fine' end return Fine"), "ui/f"));
  // A call that returns its value shows that neither exception left the state unusable.
  EXPECT_EQ(std::get<std::string>(manager->CallMyFuntion("Fine", std::vector<LuaValue>{})), "fine");
}

}  // namespace
