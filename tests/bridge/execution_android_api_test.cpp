// Static host calls of the base library: handle per call, released before a failure leaves,
// results converted to the kind asked for.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/ExecutionAndroidApi.h"
#include "player/host/HostBridge.h"

using OrvelHot::AndroidApi;
using player::HostArgs;
using player::HostBridge;
using player::HostError;
using player::HostValue;

namespace {

// Runs typed static host calls against two fake methods registered in the host bridge: one answers
// with its first argument, the other throws. Both note how many handles are open while they run,
// so a test can compare the count inside a call with the count after it. The registered lambdas
// capture the fixture itself, so SetUp starts from a reset bridge and TearDown resets it again
// before the fixture is gone.
const char* const kClass = "test.host.Bridge";

struct ExecutionAndroidApiTest : ::testing::Test {
  HostArgs received;
  int openDuringCall = -1;

  void SetUp() override {
    HostBridge::Reset();
    HostBridge::RegisterMethod(kClass, "Echo", [this](std::span<const HostValue> args) -> HostValue {
      received.assign(args.begin(), args.end());
      openDuringCall = HostBridge::OpenHandles();
      // Without arguments the answer is an empty HostValue, which the null text checks rely on.
      return args.empty() ? HostValue{} : args[0];
    });
    HostBridge::RegisterMethod(kClass, "Throw", [this](std::span<const HostValue>) -> HostValue {
      openDuringCall = HostBridge::OpenHandles();
      throw std::runtime_error("java.lang.SecurityException");
    });
  }
  void TearDown() override { HostBridge::Reset(); }
};

TEST_F(ExecutionAndroidApiTest, PassesTheArgumentsAndReturnsTheResultAsAskedFor) {
  EXPECT_EQ(AndroidApi::ExecutionAndroidApi<std::string>(kClass, "Echo", {"US"}), "US");
  // Echo returns only its first argument, so the extra text can't change the result; the next
  // check shows that both arrived in order.
  EXPECT_EQ(AndroidApi::ExecutionAndroidApi<int>(kClass, "Echo", {5, "more"}), 5);
  EXPECT_EQ(received, (HostArgs{5, "more"}));
  EXPECT_TRUE(AndroidApi::ExecutionAndroidApi<bool>(kClass, "Echo", {true}));
  // A null text stays apart from an empty one only where the caller asks for it.
  EXPECT_EQ(AndroidApi::ExecutionAndroidApi<std::optional<std::string>>(kClass, "Echo"), std::nullopt);
  EXPECT_EQ(AndroidApi::ExecutionAndroidApi<std::string>(kClass, "Echo"), "");
  // The calls above opened handles as well, so only the difference counts: three arguments still
  // cost one handle.
  const std::uint64_t before = HostBridge::HandlesOpened();
  AndroidApi::ExecutionAndroidApi(kClass, "Echo", {"a", "b", "c"});
  EXPECT_EQ(received.size(), 3u);
  EXPECT_EQ(openDuringCall, 1);
  EXPECT_EQ(HostBridge::HandlesOpened() - before, 1u);
  EXPECT_EQ(HostBridge::OpenHandles(), 0);
}

TEST_F(ExecutionAndroidApiTest, FailuresReachTheCallerAfterTheHandleIsReleased) {
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"method throws", [] { AndroidApi::ExecutionAndroidApi(kClass, "Throw"); }},
      {"method throws, typed", [] { AndroidApi::ExecutionAndroidApi<std::string>(kClass, "Throw"); }},
      {"missing method", [] { AndroidApi::ExecutionAndroidApi(kClass, "Missing"); }},
      {"missing class", [] { AndroidApi::ExecutionAndroidApi<int>("test.host.None", "Echo"); }},
      {"result of another kind", [] { AndroidApi::ExecutionAndroidApi<int>(kClass, "Echo", {"text"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A call that returned normally would skip the catch block and its handle check, so the flag
    // makes that case fail too.
    bool caught = false;
    try {
      c.call();
    } catch (const HostError&) {
      caught = true;
      EXPECT_EQ(HostBridge::OpenHandles(), 0);
    }
    EXPECT_TRUE(caught);
  }
  EXPECT_EQ(openDuringCall, 1);  // the throwing method ran with its handle open
}

}  // namespace
