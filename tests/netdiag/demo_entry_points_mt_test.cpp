// The demo's script layer as the diagnosis meets it: its release-2 code image, loaded from memory,
// registers BaseDefine's lists (read from the build configuration) and NetTestHelper's
// game-server test, which connects to each address on a thread of its own and reports from there.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "bridge/abi/ScriptBridgeApi.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/ScriptEntryPoints.h"
#include "script/ScriptLuaApi.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusedPort.h"
#include "support/TestEngine.h"

namespace {

using OrvelHybrid::HybridNetTestUtility;
using Urls = std::vector<std::string>;

#ifdef DEMO_RELEASE2_IMAGE
const char* const kImage = DEMO_RELEASE2_IMAGE;
#else
const char* const kImage = nullptr;  // demo_image.cmake did not run: the test fails
#endif

TEST(DemoEntryPointsTest, TheDemoImageOffersItsListsAndGameServerTest) {
  ASSERT_NE(kImage, nullptr);
  player::EngineLog::SetEcho(false);
  testsupport::TestEngine engine;
  testsupport::LoopbackHttpServer listening;
  const std::string open = "127.0.0.1:" + std::to_string(listening.Port());
  const std::string refused = "127.0.0.1:" + std::to_string(testsupport::RefusedPort());
  player::BuildConfiguration::LoadFromText(R"({"scriptImageName": "GameLogic",
      "ssoBaseUrls": ["https://127.0.0.1:9441/api2/", "https://127.0.0.2:9443/api2/"],
      "demoServerCdnUrls": ["https://127.0.0.1:9441/cdn"],
      "demoServerGameUrls": [")" + open + R"(", ")" +
                                           refused + R"("]})");
  OrvelHot::ScriptBridgeApi::Register();
  ScriptLuaApi::Register();
  player::ScriptEntryPoints::Register();

  // Before the image: no class, no lists.
  EXPECT_FALSE(HybridNetTestUtility::GetServerSSOUrls().has_value());

  std::ifstream in(kImage, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  player::CodeImageLoader::LoadCodeImage(bytes, "GameLogic");

  EXPECT_EQ(HybridNetTestUtility::GetServerSSOUrls(),
            (Urls{"https://127.0.0.1:9441/api2/", "https://127.0.0.2:9443/api2/"}));
  EXPECT_EQ(HybridNetTestUtility::GetServerCDNUrls(), Urls{"https://127.0.0.1:9441/cdn"});
  EXPECT_EQ(HybridNetTestUtility::GetServerGameUrlList(), (Urls{open, refused}));
  EXPECT_NE(HybridNetTestUtility::GetClassTypeFromDll("GameLogic", "NetTestHelper"), nullptr);
  EXPECT_EQ(HybridNetTestUtility::GetClassTypeFromDll("OtherImage", "BaseDefine"), nullptr);

  // The game-server test reports from the image's own thread.
  std::mutex mutex;
  std::vector<std::pair<int, bool>> results;
  std::atomic<bool> onMainThread{false};
  HybridNetTestUtility::StartRPCNetTest({open, refused}, [&](int index, bool success) {
    if (engine.Engine().MainThread().IsMainThread()) onMainThread = true;
    std::lock_guard lock(mutex);
    results.emplace_back(index, success);
  });
  ASSERT_TRUE(engine.RunUntil(
      [&] {
        std::lock_guard lock(mutex);
        return results.size() == 2;
      },
      60));
  EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
  EXPECT_FALSE(onMainThread);
  HybridNetTestUtility::StopRPCNetTest();

  // Without the setting naming the image, the layer offers nothing.
  player::BuildConfiguration::LoadFromText(R"({"ssoBaseUrls": ["https://127.0.0.1:9441/api2/"]})");
  EXPECT_FALSE(HybridNetTestUtility::GetServerSSOUrls().has_value());
  player::BuildConfiguration::Reset();
}

}  // namespace
