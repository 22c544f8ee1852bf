// Clicks reach a button only through an enabled collider, and reach every bound handler.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "ui/Button.h"
#include "ui/Collider.h"

namespace {

// Clicks a button on a child of "parent" in an engine driven by a manual clock, and checks what
// reaches its handlers. The handlers append to `calls`, so comparing that vector checks the order
// of delivery as well as the count. Shared pointers in the fixture hold the objects alongside the
// engine, so a test of real destruction has to drop them first. The engine log's echo is off while
// a test runs and on again afterwards.
struct ButtonTest : ::testing::Test {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  std::shared_ptr<player::SceneObject> parent = engine.CreateObject("parent");
  std::shared_ptr<player::SceneObject> object = engine.CreateObject("button", parent.get());
  ui::Collider* collider = object->AddComponent<ui::Collider>();
  ui::Button* button = object->AddComponent<ui::Button>();
  std::vector<std::string> calls;

  void SetUp() override { player::EngineLog::SetEcho(false); }
  void TearDown() override { player::EngineLog::SetEcho(true); }
};

TEST_F(ButtonTest, DeliveredOnlyWhenTouchable) {
  button->AddOnClick([this] { calls.push_back("click"); });
  struct Case {
    const char* what;
    bool colliderOn, buttonOn, parentActive, delivered;
  };
  const Case cases[] = {
      {"all on", true, true, true, true},
      {"collider off", false, true, true, false},
      {"button disabled", true, false, true, false},
      {"parent inactive", true, true, false, false},
  };
  for (const Case& c : cases) {
    collider->SetEnabled(c.colliderOn);
    button->SetEnabled(c.buttonOn);
    // The parent is switched, not the button's own object: an inactive ancestor is enough to block
    // the click.
    parent->SetActive(c.parentActive);
    // The handler is bound once for all rows, so a click counted in the row before must not carry
    // over.
    calls.clear();
    EXPECT_EQ(button->CanReceiveClick(), c.delivered) << c.what;
    EXPECT_EQ(button->Click(), c.delivered) << c.what;
    EXPECT_EQ(calls.size(), c.delivered ? 1u : 0u) << c.what;
  }
}

TEST_F(ButtonTest, WithoutColliderNothingIsDelivered) {
  auto bare = engine.CreateObject("bare");
  auto* only = bare->AddComponent<ui::Button>();
  only->AddOnClick([this] { calls.push_back("bare"); });
  EXPECT_FALSE(only->Click());
  EXPECT_TRUE(calls.empty());
}

TEST_F(ButtonTest, HandlersRunInBindingOrderAndCanBeRemoved) {
  button->AddOnClick([this] { calls.push_back("a"); });
  // The returned id is what RemoveOnClick takes; the handlers around the removed one keep their
  // order.
  int b = button->AddOnClick([this] { calls.push_back("b"); });
  button->AddOnClick([this] { calls.push_back("c"); });
  ASSERT_TRUE(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
  button->RemoveOnClick(b);
  calls.clear();
  button->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}));
}

TEST_F(ButtonTest, ThrowingHandlerIsLoggedAndOthersStillRun) {
  player::LogCapture log;
  button->AddOnClick([] { throw std::runtime_error("boom"); });
  button->AddOnClick([this] { calls.push_back("after"); });
  EXPECT_NO_THROW(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"after"}));
  EXPECT_TRUE(log.Contains("boom"));
  // A handler that throws does not turn the result false: the click still counts as delivered, the
  // second time too.
  EXPECT_TRUE(button->Click());
}

TEST_F(ButtonTest, HandlerMayDestroyTheButtonsParent) {
  // The frame run by the handler tears the objects down while Click is still delivering.
  player::SceneObject* raw = parent.get();
  // Captures a raw pointer on purpose: a shared_ptr inside the handler would keep the parent
  // alive, and nothing would really be torn down.
  button->AddOnClick([this, raw] {
    engine.Destroy(raw);
    engine.RunFrame();
  });
  button->AddOnClick([this] {
    calls.push_back("second");
    throw std::runtime_error("late failure");
  });
  object.reset();  // the scene holds the only references now
  parent.reset();
  player::LogCapture log;
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
  // The second handler fails after the teardown, yet the log must still name the button's object.
  EXPECT_TRUE(log.Contains("'button'"));
  EXPECT_EQ(engine.Find("parent"), nullptr);
  EXPECT_TRUE(engine.RootObjects().empty());
}

}  // namespace
