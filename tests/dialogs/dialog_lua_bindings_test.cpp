// The dialogs from Lua through the base library's bind function, which the dialogs extend: a box
// whose callbacks get the box, a toast, the overlay placed from its template and driven, the
// errors Lua sees, and callbacks of a state that was destroyed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DialogWorld.h"
#include "bridge/GlobalBridge.h"
#include "dialogs/DialogLuaBindings.h"
#include "dialogs/GameUI.h"
#include "dialogs/MessageBox.h"
#include "dialogs/MessageBoxButton.h"
#include "dialogs/UICommon.h"
#include "script/BaseLuaBindings.h"
#include "script/lua/LuaServer.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

// Every test gets a fresh dialog world with a running Lua server on top of it. TearDown drops the
// server before the world is destroyed, so the Lua state goes while the bridge and the engine
// still stand.
struct DialogBindingsTest : ::testing::Test {
  dialogtest::DialogWorld world;
  std::unique_ptr<script::LuaServer> server;

  void SetUp() override {
    OrvelHot::DialogLuaBindings::Register();
    // Set only after the world is built, because the world's constructor clears the bridge, and
    // before Start. The list names just the base library's function; the dialogs reach Lua because
    // Register has hooked them into it.
    GlobalBridge::GetBindList_Custom = []() -> GlobalBridge::LuaBindList {
      return std::vector<GlobalBridge::LuaBindFunction>{&BaseLuaBindings::Bind};
    };
    server = std::make_unique<script::LuaServer>();
    server->Start(nullptr, nullptr, false);
    world.test.RunFrame();
  }
  void TearDown() override {
    server.reset();
    script::LuaServer::SetMainState(nullptr);
  }
  script::LuaValue Run(const std::string& code) {
    return script::LuaServer::MainState()->DoString(code, "dialogs").value;
  }
  // A chunk that returns nil, a number or a boolean gives "(no text)", so a wrong type shows up as
  // a failed comparison and not as an exception.
  std::string RunText(const std::string& code) {
    const auto value = Run(code);
    const auto* text = std::get_if<std::string>(&value);
    return text ? *text : "(no text)";
  }
};

TEST_F(DialogBindingsTest, ABoxFromLuaCallsBackWithItselfAndCloses) {
  // box and clicked are Lua globals on purpose: later chunks run by this test read them again.
  EXPECT_EQ(RunText(R"(
      box = UICommon.ShowMessageBox("Welcome", "Play", function(b)
          clicked = b.name
          MessageBox.Close(b)
          UICommon.ShowToast("have fun")
        end, "Later", nil, false, 30, "welcome")
      return box.name)"),
            "MessageBox(Clone)");
  world.test.RunFrame();
  OrvelHot::MessageBox* box = OrvelHot::UICommon::MessageBoxStack().at(0);
  EXPECT_EQ(box->titleLabel->Text(), "Welcome");
  EXPECT_EQ(box->timerLabel->Text(), "00:00:30");
  EXPECT_TRUE(box->button2->Object().ActiveSelf());

  const auto shown = world.ShownNamed("MessageBox(Clone)");
  ASSERT_TRUE(shown);
  shown->buttons.at(1).button->Click();  // "Later": no callback
  EXPECT_EQ(OrvelHot::UICommon::MessageBoxStack().size(), 1u);
  shown->buttons.at(0).button->Click();
  EXPECT_EQ(RunText("return clicked"), "MessageBox(Clone)");
  EXPECT_TRUE(OrvelHot::UICommon::MessageBoxStack().empty());
  world.test.RunFrame();
  EXPECT_TRUE(world.ShownNamed("ToastUI(Clone)"));
  // The Lua global still refers to the destroyed box. tostring is needed because RunText accepts
  // only strings.
  EXPECT_EQ(RunText("MessageBox.Close(box) return tostring(box:IsAlive())"), "false")
      << "closing a box that is gone does nothing";
}

TEST_F(DialogBindingsTest, NilButton2TextGivesOneButtonAndHugeCountdownsAreHeld) {
  // 1e300 does not fit an int. The label shows the largest one, 2147483647 s: 24855 days take
  // 2147472000 s, and the 11647 s left are 03:14:07.
  Run(R"(UICommon.ShowMessageBox("One", "OK", nil, nil, nil, false, 1e300, ""))");
  world.test.RunFrame();
  OrvelHot::MessageBox* box = OrvelHot::UICommon::MessageBoxStack().at(0);
  EXPECT_FALSE(box->button2->Object().ActiveSelf());
  EXPECT_EQ(box->timerLabel->Text(), "24855.03:14:07");
}

TEST_F(DialogBindingsTest, LuaSeesTheDialogErrors) {
  world.shelf->Remove("MessageBox");
  // select(2, ...) drops the false that pcall returns first and keeps the error message, which is
  // what a script would catch.
  EXPECT_NE(RunText(R"(return select(2, pcall(UICommon.ShowMessageBox, "t", "ok")))")
                .find("has no MessageBox.orvtemplate"),
            std::string::npos);
  EXPECT_NE(
      RunText(R"(return select(2, pcall(UICommon.ShowMessageBox, 5, "ok")))").find("title takes a text"),
      std::string::npos);
}

TEST_F(DialogBindingsTest, TheOverlayIsPlacedFromItsTemplateAndDriven) {
  EXPECT_EQ(std::get<bool>(Run("return GameUI.SetUID('u9')")), false) << "no overlay yet";
  EXPECT_EQ(RunText("return UICommon.Instantiate('GameUI').name"), "GameUI")
      << "it names itself when it wakes";
  world.test.RunFrame();
  GlobalBridge::GetVersion = [] { return std::string("demo-2"); };
  // Lua's "and" gives the second result only if the first is true, so both calls must succeed. The
  // app line shows a version that was set after the overlay woke, so it is not fixed at waking.
  EXPECT_EQ(std::get<bool>(Run("return GameUI.LoadResVersion('2') and GameUI.SetUID('u9')")), true);
  EXPECT_EQ(OrvelHot::GameUI::Instance()->version->Text(), "App vdemo-2\nRes v2\nUID u9");
  Run("GameUI.ShowAgeLimitTips()");
  world.test.RunFrame();
  EXPECT_TRUE(world.ShownNamed("GameReportMessageBox(Clone)"));
}

TEST_F(DialogBindingsTest, CallbacksOfADestroyedStateDoNothing) {
  Run(R"(UICommon.ShowMessageBox("t", "ok", function(b) MessageBox.Close(b) end, nil, nil, false, 0, ""))");
  world.test.RunFrame();
  server->Clear();  // the repair destroys the Lua state
  const auto shown = world.ShownNamed("MessageBox(Clone)");
  ASSERT_TRUE(shown);
  shown->buttons.at(0).button->Click();
  // The Lua callback would have closed the box, so a box still in the stack proves that the click
  // never reached it.
  EXPECT_EQ(OrvelHot::UICommon::MessageBoxStack().size(), 1u);
}

}  // namespace
