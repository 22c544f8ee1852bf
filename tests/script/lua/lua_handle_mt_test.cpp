// The native handle is refused off the main thread (the thread that made the state) and after
// the state is closed; the main thread gets it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "script/lua/LuaError.h"
#include "script/lua/LuaState.h"

using namespace script;

namespace {

bool RefusedOnAnotherThread(const LuaState& state) {
  bool refused = false;
  std::thread other([&] {
    try {
      state.Handle();
    } catch (const LuaError&) {
      refused = true;
    }
  });
  other.join();
  return refused;
}

TEST(LuaHandleTest, RefusedOffTheMainThreadAndAfterClose) {
  std::shared_ptr<LuaState> state = LuaState::Create("main");
  EXPECT_NE(state->Handle(), nullptr);
  EXPECT_TRUE(RefusedOnAnotherThread(*state));
  state->Close();
  EXPECT_THROW(state->Handle(), LuaError);
  EXPECT_TRUE(RefusedOnAnotherThread(*state));
}

}  // namespace
