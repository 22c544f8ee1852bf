// The binding's server: one main state per process, the start in a later frame with the
// libraries of its flag and the three bind lists in order, failing bind functions logged while
// the rest run, and a start dropped when its state is gone before its frame.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "player/EngineLog.h"
#include "script/lua/LuaError.h"
#include "script/lua/LuaServer.h"
#include "support/TestEngine.h"

extern "C" {
#include <lua.h>
}

using namespace script;

namespace {

// These tests drive the server through its whole start: constructing a LuaServer installs the main
// state, Start queues the work, and a frame run by the test engine opens the libraries and runs
// the bind lists. The bridge's slots and the main state are process-wide, so both are reset around
// each test. By the time TearDown runs, the servers local to a test body are already destroyed.
struct LuaServerTest : ::testing::Test {
  testsupport::TestEngine test;
  player::LogCapture log;

  void SetUp() override {
    player::EngineLog::SetEcho(false);
    GlobalBridge::Clear();
  }
  void TearDown() override {
    GlobalBridge::Clear();
    LuaServer::SetMainState(nullptr);
    player::EngineLog::SetEcho(true);
  }

  // A failed chunk gives the marker text, which shows up as a plain mismatch; a chunk that returns
  // something other than a string makes std::get throw.
  static std::string Text(const char* code) {
    LuaResult result = LuaServer::MainState()->DoString(code, "check");
    return result.success ? std::get<std::string>(result.value) : "(failed)";
  }
};

// Raises a Lua error from a bind function, as a bind function written against the C API may.
void RaisingBind(lua_State* L) {
  lua_pushstring(L, "raised by a bind function");
  // lua_error takes the message from the top of the stack and does not return.
  lua_error(L);
}

TEST_F(LuaServerTest, StartsInALaterFrameWithTheLibrariesOfItsFlag) {
  LuaServer server;
  ASSERT_EQ(LuaServer::MainState()->Name(), "main");
  bool done = false;
  server.Start(
      nullptr, [&] { done = true; }, true);
  EXPECT_FALSE(done);
  // The constructor makes the state without libraries; opening them belongs to the queued start.
  EXPECT_TRUE(IsNone(LuaServer::MainState()->GetValue("string")));
  test.RunFrame();
  EXPECT_TRUE(done);
  EXPECT_EQ(Text("return type(string) .. type(os.time) .. type(os.execute)"), "tablefunctionnil");
}

TEST_F(LuaServerTest, RunsTheBindListsInOrderAndLogsTheFailingOnes) {
  std::vector<std::string> calls;
  std::vector<lua_State*> handles;
  auto bind = [&](const char* name) {
    return [&calls, &handles, name](lua_State* L) {
      calls.push_back(name);
      handles.push_back(L);
    };
  };
  // Four entries, one of them null. The null one is neither run nor counted.
  GlobalBridge::GetBindList_Engine = [&]() -> GlobalBridge::LuaBindList {
    return std::vector<GlobalBridge::LuaBindFunction>{bind("engine"),
                                                      [&](lua_State*) {
                                                        calls.push_back("throws");
                                                        throw std::runtime_error("bind threw");
                                                      },
                                                      nullptr, RaisingBind};
  };
  GlobalBridge::GetBindList_Dll = [] { return GlobalBridge::LuaBindList{}; };  // none: skipped
  GlobalBridge::GetBindList_Custom = [&]() -> GlobalBridge::LuaBindList {
    return std::vector<GlobalBridge::LuaBindFunction>{
        bind("custom"), [](lua_State* L) {
          // FromHandle leads from the raw handle back to the wrapper, so a bind function can
          // register through it. The dotted name creates the Custom table on the way.
          LuaState::FromHandle(L)->SetGlobalFunction(
              "Custom.Answer", [](std::vector<LuaValue>&) -> LuaValue { return std::int64_t{42}; });
        }};
  };
  LuaServer server;
  std::vector<std::pair<int, int>> steps;
  server.Start([&](int done, int total) { steps.emplace_back(done, total); }, nullptr, false);
  test.RunFrame();

  EXPECT_EQ(calls, (std::vector<std::string>{"engine", "throws", "custom"}));
  // Only the two functions made by bind record their handle, hence two equal entries.
  EXPECT_EQ(handles, (std::vector<lua_State*>(2, LuaServer::MainState()->Handle())));
  // The total is 4 engine entries less the null one, plus 2 custom ones, which makes 5. Progress
  // advances after a failing function too, so steps 2 and 3 are reported like the rest.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
  EXPECT_TRUE(log.Contains("Lua bind function 2 of 5 failed: bind threw"));
  EXPECT_TRUE(log.Contains("Lua bind function 3 of 5 failed: raised by a bind function"));
  EXPECT_EQ(Text("return tostring(Custom.Answer())"), "42");
}

TEST_F(LuaServerTest, ASecondServerClosesTheFirstState) {
  LuaServer first;
  // This share keeps the wrapper object alive so that it can still be asked whether it is closed.
  std::shared_ptr<LuaState> firstState = LuaServer::MainState();
  LuaServer second;
  EXPECT_TRUE(firstState->IsClosed());
  EXPECT_THROW(firstState->Handle(), LuaError);
  EXPECT_NE(LuaServer::MainState(), firstState);
  EXPECT_FALSE(LuaServer::MainState()->IsClosed());
}

TEST_F(LuaServerTest, AStartWhoseStateWentIsDropped) {
  LuaServer server;
  bool done = false;
  server.Start(
      nullptr, [&] { done = true; }, true);
  // Clear takes the main state away while the start is still queued; the frames that follow must
  // not call the done callback.
  server.Clear();
  test.RunFrames(2);
  EXPECT_FALSE(done);
  EXPECT_EQ(LuaServer::MainState(), nullptr);
  // With no main state, Start refuses at once instead of queueing.
  EXPECT_THROW(server.Start(nullptr, nullptr, true), LuaError);
}

}  // namespace
