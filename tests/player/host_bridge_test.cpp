// The host bridge: class handles opened per call and released also on failure, host errors for
// missing classes and methods, value kinds, and host messages delivered on the main thread.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "player/Clock.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/host/HostBridge.h"
#include "player/host/HostMessageReceiver.h"
#include "player/host/HostValue.h"

using namespace player;

namespace {

const char* const kClass = "test.host.Device";

// The bridge's registrations and handle counts are static and outlive a test, so they are reset on
// both sides: before, against what earlier tests left, and after, so that handlers capturing a
// test's locals do not stay registered.
struct HostBridgeTest : ::testing::Test {
  void SetUp() override {
    HostBridge::Reset();
    EngineLog::SetEcho(false);
  }
  void TearDown() override {
    HostBridge::Reset();
    EngineLog::SetEcho(true);
  }
};

TEST_F(HostBridgeTest, EveryCallOpensOneHandleAndReleasesItWhateverTheOutcome) {
  int openDuringCall = -1;
  HostBridge::RegisterMethod(kClass, "Answer", [&](std::span<const HostValue>) -> HostValue {
    // The count has to be taken inside the method, because it is back at zero once the call
    // returns.
    openDuringCall = HostBridge::OpenHandles();
    return std::string("id-1");
  });
  HostBridge::RegisterMethod(kClass, "Fail", [&](std::span<const HostValue>) -> HostValue {
    openDuringCall = HostBridge::OpenHandles();
    throw std::runtime_error("no permission");
  });

  struct Case {
    const char* name;
    std::string className;
    std::string method;
    bool throws;
    std::uint64_t handlesOpened;  // handles opened by the call
    int openDuringCall;           // what the method saw; -1: the method never ran
    std::string errorFragment;
  };
  // A missing method still opens one handle, as the class is found first and the method is looked
  // up through it. A missing class has nothing to open, so the counter stays where it was.
  const Case cases[] = {
      {"answer", kClass, "Answer", false, 1, 1, ""},
      {"method throws", kClass, "Fail", true, 1, 1, "no permission"},
      {"missing method", kClass, "Nope", true, 1, -1, "Nope"},
      {"missing class", "test.host.Missing", "Answer", true, 0, -1, "test.host.Missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set back for each row; otherwise a method that never ran would show the value of the row
    // before.
    openDuringCall = -1;
    // HandlesOpened is a running total that does not go down on release, so only its difference
    // shows what this call opened.
    const std::uint64_t before = HostBridge::HandlesOpened();
    std::optional<HostValue> result;
    std::string error;
    try {
      // On a throw the assignment does not happen and the optional stays empty, which is how the
      // outcome is told below. Only HostError is caught, so the runtime_error thrown by "Fail" has
      // to arrive converted, with its message kept.
      result = HostBridge::CallStatic(c.className, c.method);
    } catch (const HostError& e) {
      error = e.what();
      // The handle is already released when the error reaches the caller.
      EXPECT_EQ(HostBridge::OpenHandles(), 0);
    }
    EXPECT_EQ(HostBridge::OpenHandles(), 0);
    EXPECT_EQ(HostBridge::HandlesOpened() - before, c.handlesOpened);
    EXPECT_EQ(openDuringCall, c.openDuringCall);
    EXPECT_EQ(!result.has_value(), c.throws);
    if (c.throws) {
      EXPECT_NE(error.find(c.errorFragment), std::string::npos) << error;
    } else {
      EXPECT_EQ(std::get<std::string>(*result), "id-1");
    }
  }
}

TEST_F(HostBridgeTest, AHandleStaysOpenWhileHeldAndIsReleasedOnce) {
  HostBridge::RegisterMethod(kClass, "Count", [](std::span<const HostValue> args) -> HostValue {
    return static_cast<int>(args.size());
  });
  {
    HostClassHandle handle = HostBridge::Open(kClass);
    EXPECT_EQ(HostBridge::OpenHandles(), 1);
    // Moving hands over the open handle: the count stays 1 rather than rising to 2.
    HostClassHandle moved = std::move(handle);
    EXPECT_EQ(HostBridge::OpenHandles(), 1);
    // The class may go away from the registry; the open handle keeps what it opened.
    HostBridge::UnregisterClass(kClass);
    // The method was registered on a class that is now gone, yet it still runs and counts its two
    // arguments.
    EXPECT_EQ(std::get<int>(moved.CallStatic("Count", HostArgs{1, 2})), 2);
    // The source of a move holds no class any more, and calling through it is an error the caller
    // can catch.
    EXPECT_THROW(handle.CallStatic("Count"), HostError);  // NOLINT: use after move is the point
  }
  // Both objects have been destroyed here. Zero, and not -1, shows that the one moved from did not
  // release a second time.
  EXPECT_EQ(HostBridge::OpenHandles(), 0);
  // The held handle kept the class usable only for itself; a new Open goes by the registry and
  // fails.
  EXPECT_THROW(HostBridge::Open(kClass), HostError);
}

TEST_F(HostBridgeTest, ArgumentsReachTheMethodWithTheirKinds) {
  std::vector<std::string> kinds;
  HostBridge::RegisterMethod(kClass, "Take", [&](std::span<const HostValue> args) -> HostValue {
    for (const HostValue& v : args) kinds.emplace_back(HostValueKind(v));
    // Gives back the fourth argument, so the bytes are checked on the way in and on the way out.
    return HostArg<HostBytes>(args, 3);
  });
  // One argument of each kind. The string literal is a pointer, which C++ could also convert to
  // bool, so the first entry of kinds matters. The zeros among the bytes would expose any handling
  // that stops at a terminator.
  HostArgs args{"text", true, 7, HostBytes{0, 72, 0, 105}, HostValue{}};
  HostValue result = HostBridge::CallStatic(kClass, "Take", args);
  EXPECT_EQ(kinds, (std::vector<std::string>{"text", "bool", "int", "bytes", "none"}));
  EXPECT_EQ(std::get<HostBytes>(result), (HostBytes{0, 72, 0, 105}));
}

TEST_F(HostBridgeTest, ValuesReadAsTheKindAskedForOrFail) {
  const HostValue none{};
  const HostValue text{std::string("US")};
  const HostValue number{3};
  // Read as a plain string, none becomes empty text; a caller that must tell the two apart asks
  // for an optional, as in the next line.
  EXPECT_EQ(HostValueAs<std::string>(none), "");
  EXPECT_EQ(HostValueAs<std::optional<std::string>>(none), std::nullopt);
  EXPECT_EQ(HostValueAs<std::optional<HostBytes>>(none), std::nullopt);
  EXPECT_EQ(HostValueAs<std::optional<std::string>>(text), "US");
  EXPECT_EQ(HostValueAs<int>(number), 3);
  EXPECT_THROW(HostValueAs<int>(none), HostError);
  // Kinds are not converted into each other: 3 is not taken as true, nor as the text "3".
  EXPECT_THROW(HostValueAs<bool>(number), HostError);
  EXPECT_THROW(HostValueAs<std::string>(number), HostError);
  EXPECT_THROW(HostValueAs<HostBytes>(text), HostError);
  const HostArgs one{std::string("a")};
  // With one argument the only valid index is 0; reading past the end raises a HostError, not
  // undefined behaviour.
  EXPECT_THROW(HostArg<std::string>(one, 1), HostError);
}

// What a handler saw at the moment it ran: the text, the thread it ran on and the engine's frame
// count.
struct Delivery {
  std::string text;
  std::thread::id thread;
  std::uint64_t frame;
};

struct HostMessageTest : HostBridgeTest {
  // Must stay above the engine, which takes it in its initializer; members are initialized in the
  // order of their declaration.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
  std::vector<Delivery> deliveries;
  LogCapture log;

  HostMessageReceiver* MakeReceiver(const std::string& objectName, const std::string& method) {
    auto object = engine.CreateObject(objectName);
    auto* receiver = object->AddComponent<HostMessageReceiver>();
    // The handler captures the fixture, and reads thread and frame when it is called, not when it
    // is set.
    receiver->SetHandler(method, [this](const std::string& text) {
      deliveries.push_back({text, std::this_thread::get_id(), engine.FrameCount()});
    });
    return receiver;
  }
};

TEST_F(HostMessageTest, AMessageFromAnotherThreadArrivesOnTheMainThreadInALaterFrame) {
  MakeReceiver("LoginReceiver", "OnLogin");
  engine.RunFrame();
  const std::uint64_t sentInFrame = engine.FrameCount();
  std::thread host([] { HostBridge::SendMessage("LoginReceiver", "OnLogin", "user-77"); });
  // Once joined, the send is complete, so an empty list afterwards means the message is waiting
  // for a frame and not that the thread was slow.
  host.join();
  EXPECT_TRUE(deliveries.empty()) << "delivered before a frame ran";
  engine.RunFrame();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].text, "user-77");
  EXPECT_EQ(deliveries[0].thread, std::this_thread::get_id());
  // The count is read inside the handler, so it must already have moved past the frame in which
  // the message was sent.
  EXPECT_GT(deliveries[0].frame, sentInFrame);
  // A delivered message is gone from the queue; one more frame must not bring it again.
  engine.RunFrame();
  EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(HostMessageTest, TheHandlerOfTheMessagesMethodIsCalledAmongSeveralReceivers) {
  auto object = engine.CreateObject("Receiver");
  std::vector<std::string> calls;
  auto* first = object->AddComponent<HostMessageReceiver>();
  first->SetHandler("OnPhoto", [&](const std::string& t) { calls.push_back("photo:" + t); });
  auto* second = object->AddComponent<HostMessageReceiver>();
  second->SetHandler("OnVerifyResult", [&](const std::string& t) { calls.push_back("verify:" + t); });
  // Sent first although its handler sits on the second receiver: the search must go past a
  // receiver without that method, and delivery follows the order of sending, not that of the
  // components.
  HostBridge::SendMessage("Receiver", "OnVerifyResult", "{\"ok\":true}");
  HostBridge::SendMessage("Receiver", "OnPhoto", "/tmp/p.png");
  engine.RunFrame();
  EXPECT_EQ(calls, (std::vector<std::string>{"verify:{\"ok\":true}", "photo:/tmp/p.png"}));
}

TEST_F(HostMessageTest, UndeliverableMessagesAreWarningsThatKeepTheTextOut) {
  MakeReceiver("Receiver", "OnResult");
  auto inactive = engine.CreateObject("Sleeping");
  inactive->AddComponent<HostMessageReceiver>()->SetHandler(
      "OnResult", [&](const std::string&) { deliveries.push_back({}); });
  // Its handler matches the method, so being inactive is the only reason the message is not
  // delivered.
  inactive->SetActive(false);
  engine.CreateObject("Plain");

  struct Case {
    const char* object;
    const char* method;
  };
  // One row for each way to miss: no such object, no handler for the method, an inactive object,
  // and an object without a receiver.
  const Case cases[] = {
      {"Nobody", "OnResult"}, {"Receiver", "OnOther"}, {"Sleeping", "OnResult"}, {"Plain", "OnResult"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // Drops the lines of the row before, so that exactly one line can be expected for each
    // message.
    log.Clear();
    HostBridge::SendMessage(c.object, c.method, "secret-token-123");
    engine.RunFrame();
    EXPECT_TRUE(deliveries.empty());
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, LogLevel::Warning);
    // The warning must name the object, so the failed message can be traced, while the check after
    // it makes sure the message's own text is not logged.
    EXPECT_NE(lines[0].second.find(c.object), std::string::npos) << lines[0].second;
    EXPECT_EQ(lines[0].second.find("secret-token-123"), std::string::npos) << lines[0].second;
  }
}

TEST_F(HostMessageTest, AThrowingHandlerIsLoggedAndLaterMessagesStillArrive) {
  auto object = engine.CreateObject("Receiver");
  auto* receiver = object->AddComponent<HostMessageReceiver>();
  receiver->SetHandler("Bad", [](const std::string&) { throw std::runtime_error("handler broke"); });
  // Only the text matters here, so thread and frame are left at placeholder values.
  receiver->SetHandler("Good", [&](const std::string& t) { deliveries.push_back({t, {}, 0}); });
  HostBridge::SendMessage("Receiver", "Bad", "x");
  HostBridge::SendMessage("Receiver", "Good", "y");
  // Both messages are handled in this one frame. The exception must be caught for each message on
  // its own: if it ended the delivery, "y" would be missing, and if it left RunFrame, the test
  // would fail here.
  engine.RunFrame();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].text, "y");
  EXPECT_TRUE(log.Contains("handler broke"));
}

}  // namespace
