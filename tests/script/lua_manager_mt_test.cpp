// The manager's native handle, also through the bridge, is refused off the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "LuaWorld.h"
#include "bridge/GlobalBridge.h"
#include "script/LuaManager.h"
#include "script/lua/LuaError.h"

namespace {

TEST(LuaManagerThreadTest, TheHandleIsRefusedOffTheMainThread) {
  LuaWorld world;
  std::shared_ptr<LuaManager> manager = LuaManager::Instance();
  ASSERT_NE(GlobalBridge::LuaManager_GetMainStateL(), nullptr);
  int refused = 0;
  std::thread other([&] {
    try {
      manager->GetMainStateL();
    } catch (const script::LuaError&) {
      ++refused;
    }
    try {
      GlobalBridge::LuaManager_GetMainStateL();
    } catch (const script::LuaError&) {
      ++refused;
    }
  });
  other.join();
  EXPECT_EQ(refused, 2);
}

}  // namespace
