// Common message boxes: the button layouts, the stack's places and camera depths, boxes that
// close from the middle or die in a scene load, templates that cannot make a box, the countdown
// on game time, callbacks that throw, the outside click and the support record.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "dialogs/DialogError.h"
#include "dialogs/MessageBox.h"
#include "dialogs/MessageBoxButton.h"
#include "dialogs/ToastUI.h"
#include "dialogs/UICommon.h"
#include "player/SceneObject.h"
#include "player/render/Camera.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/OutsideClickMask.h"

using namespace OrvelHot;
using dialogtest::DialogWorld;

namespace {

// By default the box has two buttons, no countdown and no support button. Passing std::nullopt for
// button2 asks for a single button, while an empty string still counts as a second one.
MessageBox* Show(const std::string& body, std::optional<std::string> button2 = "no", int seconds = 0,
                 Callback<MessageBox*> first = nullptr, Callback<MessageBox*> second = nullptr) {
  return UICommon::ShowMessageBox(body, "yes", std::move(first), button2, std::move(second), false, seconds,
                                  "");
}

float CameraDepth(const MessageBox& box) {
  return box.Object().GetComponentInChildren<player::Camera>()->Depth();
}

// The inspector reports a dialog by its panel object, not by the root that carries the MessageBox
// component, so comparisons with Shown() go through this.
const player::SceneObject* PanelOf(const MessageBox& box) {
  return box.Object().FindChild("Panel");
}

// The description of a template with one change made to it.
player::ObjectDescription Changed(const std::string& name,
                                  const std::function<void(player::ObjectDescription&)>& change) {
  // The description is read anew from the demo's file on each call, so a change stays in this copy
  // and matters only once the copy is put on the shelf.
  player::ObjectDescription description = dialogtest::DemoTemplate(name);
  change(description);
  return description;
}

// The box stack and its counters are static in UICommon. A new world for each test resets them, so
// each test starts with an empty stack, z 0 and camera depth 100.
struct MessageBoxTest : ::testing::Test {
  DialogWorld world;
};

// Only a missing text gives the one-button layout, with the first button centred at x = 0. An
// empty text keeps both buttons, at x = -305 and 305, the second with an empty label.
TEST_F(MessageBoxTest, Button2TextDecidesBetweenOneCentredAndTwoButtons) {
  const struct {
    const char* name;
    std::optional<std::string> button2Text;
    player::Vector3 first;
    bool secondShown;
  } cases[] = {
      {"none", std::nullopt, {0, -238, 0}, false},
      {"empty", "", {-305, -238, 0}, true},
      {"text", "Later", {-305, -238, 0}, true},
  };
  for (const auto& c : cases) {
    MessageBox* box = Show("body", c.button2Text);
    world.test.RunFrame();
    EXPECT_EQ(box->titleLabel->Text(), "body") << c.name;
    EXPECT_EQ(box->button1->Object().LocalPosition(), c.first) << c.name;
    EXPECT_EQ(box->button1->label->Text(), "yes") << c.name;
    EXPECT_EQ(box->button2->Object().ActiveSelf(), c.secondShown) << c.name;
    if (c.secondShown) {
      EXPECT_EQ(box->button2->Object().LocalPosition(), (player::Vector3{305, -238, 0})) << c.name;
      EXPECT_EQ(box->button2->label->Text(), *c.button2Text) << c.name;
    }
    const auto shown = world.ShownNamed("MessageBox(Clone)");
    ASSERT_TRUE(shown) << c.name;
    EXPECT_EQ(shown->buttons.size(), c.secondShown ? 2u : 1u) << c.name;
    EXPECT_FALSE(box->button3->Object().ActiveSelf()) << c.name << ": no support button was asked for";
    // Closed and given a frame to disappear, so that ShownNamed in the next case cannot find this
    // box, which has the same object name.
    box->Close();
    world.test.RunFrame();
  }
  ASSERT_FALSE(world.shelf->asked.empty());
  EXPECT_EQ(world.shelf->asked[0].first, "MessageBox.orvtemplate");
  EXPECT_EQ(world.shelf->asked[0].second, player::AssetType::ObjectTemplate);
}

TEST_F(MessageBoxTest, BoxesStackUpAndClosingTheMiddleOneTakesTheTopOneWithIt) {
  MessageBox* bottom = Show("bottom");
  MessageBox* middle = Show("middle");
  MessageBox* top = Show("top");
  const MessageBox* boxes[] = {bottom, middle, top};
  // Each box lies 10 further along z and draws one camera depth higher than the one below it: the
  // third gets z 20 and depth 102. No frame has run yet, so ShowMessageBox itself does the
  // placing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(boxes[i]->Object().WorldPosition().z, 10.0f * static_cast<float>(i)) << i;
    EXPECT_FLOAT_EQ(CameraDepth(*boxes[i]), 100.0f + static_cast<float>(i)) << i;
  }
  world.test.RunFrame();
  auto shown = world.Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].object, PanelOf(*top)) << "the highest camera draws on top";
  EXPECT_EQ(shown[2].object, PanelOf(*bottom));

  // A box that is not in the stack changes nothing.
  UICommon::RemoveMessageBox(nullptr);
  EXPECT_EQ(UICommon::MessageBoxStack().size(), 3u);

  // Closing a box cuts the stack at its place. The counters return to what the middle box had, z
  // 10 and depth 101, and the next box takes that place.
  middle->Close();
  EXPECT_EQ(UICommon::MessageBoxStack(), std::vector<MessageBox*>{bottom});
  EXPECT_EQ(UICommon::currentMessageBoxZ, 10);
  EXPECT_EQ(UICommon::currentMessageBoxCameraDepth, 101);
  // The stack shrinks within Close, but the objects are counted only after a frame, when their
  // destruction has taken effect.
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("MessageBox(Clone)"), 1) << "the middle and the top box were destroyed";

  MessageBox* next = Show("next");
  EXPECT_FLOAT_EQ(next->Object().WorldPosition().z, 10.0f);
  EXPECT_FLOAT_EQ(CameraDepth(*next), 101.0f);
  EXPECT_EQ(UICommon::MessageBoxStack(), (std::vector<MessageBox*>{bottom, next}));
}

TEST_F(MessageBoxTest, BoxesKilledByASceneLoadArePrunedBeforeTheNextBox) {
  player::SceneManager::AddBuildScene("Other", [](player::Engine& e) { e.CreateObject("OtherRoot"); });
  MessageBox* first = Show("first");
  Show("second");
  // The load replaces the scene under two open boxes, neither of which is ever closed. RunUntil
  // gives it at most 5 virtual seconds.
  auto load = player::SceneManager::LoadSceneAsync("Other");
  ASSERT_TRUE(world.test.RunUntil([&] { return load->IsDone(); }, 5.0));
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("MessageBox(Clone)"), 0);

  // With no Close call, the dead boxes are out of the stack and the counters are back at their
  // start values, so the next box is placed like a first one.
  EXPECT_TRUE(UICommon::MessageBoxStack().empty());
  EXPECT_EQ(UICommon::currentMessageBoxZ, 0);
  EXPECT_EQ(UICommon::currentMessageBoxCameraDepth, 100);
  UICommon::RemoveMessageBox(first);  // a box that died: compared, never touched
  MessageBox* later = Show("later");
  EXPECT_FLOAT_EQ(later->Object().WorldPosition().z, 0.0f);
  EXPECT_FLOAT_EQ(CameraDepth(*later), 100.0f);
  later->Close();
  EXPECT_TRUE(UICommon::MessageBoxStack().empty());
}

// One world per case: each spoils its own bridge or template.
TEST(MessageBoxTemplateTest, TemplatesThatCannotMakeABoxRaiseAndLeaveNothing) {
  const struct {
    const char* name;
    std::function<void(DialogWorld&)> spoil;
    const char* error;  // a part of the error text
  } cases[] = {
      {"no bundle manager", [](DialogWorld&) { GlobalBridge::BundleManager = nullptr; }, "no bundle manager"},
      {"no such asset", [](DialogWorld& w) { w.shelf->Remove("MessageBox"); },
       "has no MessageBox.orvtemplate"},
      {"no MessageBox component",
       [](DialogWorld& w) {
         // The template still makes an object, but one without the component that ShowMessageBox
         // needs, so a copy may already exist when the error is raised.
         w.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) { d.components.clear(); }));
       },
       "no MessageBox"},
      {"no camera",
       [](DialogWorld& w) {
         w.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) {
                        d.children.erase(d.children.begin());  // the Camera object
                        // The field that refers to the camera goes too. Otherwise the template
                        // would fail over a dangling reference and not over the missing camera.
                        std::erase_if(d.components[0].fields,
                                      [](const auto& f) { return f.first == "uiCamera"; });
                      }));
       },
       "camera"},
      {"no body label",
       [](DialogWorld& w) {
         w.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) {
                        std::erase_if(d.components[0].fields,
                                      [](const auto& f) { return f.first == "titleLabel"; });
                      }));
       },
       "titleLabel"},
      {"a reference to an object without that component",
       [](DialogWorld& w) {
         w.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) {
                        // Appended after the template's own titleLabel entry. The Camera object
                        // exists but carries no label, so the name resolves and only the type is
                        // wrong.
                        d.components[0].fields.emplace_back("titleLabel", player::ObjectReference{"Camera"});
                      }));
       },
       "no component of the field's type"},
      {"an unknown field",
       [](DialogWorld& w) {
         w.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) {
                        d.components[0].fields.emplace_back("colour", std::string("red"));
                      }));
       },
       "no field 'colour'"},
  };
  for (const auto& c : cases) {
    // The world comes first, since its constructor fills the bridge and the shelf that spoil then
    // damages. A plain TEST is used because a fixture's world would share the same static state
    // with this one.
    DialogWorld fresh;
    c.spoil(fresh);
    try {
      Show("body");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DialogError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
      EXPECT_EQ(e.Kind(), player::ErrorKind::Content) << c.name;
    }
    // A failed box must leave no trace: no stack entry, no advance of z, and after a frame no
    // half-made copy in the scene.
    EXPECT_TRUE(UICommon::MessageBoxStack().empty()) << c.name;
    EXPECT_EQ(UICommon::currentMessageBoxZ, 0) << c.name;
    fresh.test.RunFrame();
    EXPECT_EQ(fresh.RootsNamed("MessageBox(Clone)"), 0) << c.name << ": a copy was left";
  }
}

TEST_F(MessageBoxTest, ToastsRaiseTheSameWayWithoutTheirTemplate) {
  // Two separate failures: first the asset is found but has no toast component, then the asset
  // itself is missing. Both raise DialogError, and neither leaves a copy behind.
  world.shelf->Put("ToastUI", Changed("ToastUI", [](auto& d) { d.components.clear(); }));
  EXPECT_THROW(UICommon::ShowToast("hi"), DialogError);
  world.shelf->Remove("ToastUI");
  EXPECT_THROW(UICommon::ShowToast("hi"), DialogError);
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("ToastUI(Clone)"), 0);
}

TEST_F(MessageBoxTest, EmptyTextSlotsGiveEmptyTextsAndTheBoxStillShows) {
  // With the text slot empty, the header and the support label become empty texts instead of a
  // call to an empty function.
  GlobalBridge::GetString = nullptr;
  MessageBox* box = UICommon::ShowMessageBox("body", "ok", nullptr, std::nullopt, nullptr, true, 0, "");
  world.test.RunFrame();
  EXPECT_EQ(box->title->Text(), "");
  EXPECT_EQ(box->button3->label->Text(), "");
  const auto shown = world.ShownNamed("MessageBox(Clone)");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->buttons.size(), 2u) << "ok and the support button";
}

TEST_F(MessageBoxTest, TheBoxStartShowsTheHeaderOrLogsWhatWentWrong) {
  MessageBox* fine = Show("body");
  // The header is filled in when the box starts, which takes a frame; that is why a missing header
  // label cannot fail ShowMessageBox the way a missing titleLabel does.
  world.test.RunFrame();
  EXPECT_EQ(fine->title->Text(), "s1:gentle_tips");

  Logger::SetDebug(true);
  world.shelf->Put("MessageBox", Changed("MessageBox", [](auto& d) {
                     std::erase_if(d.components[0].fields, [](const auto& f) { return f.first == "title"; });
                   }));
  MessageBox* headless = Show("body");
  // The error arises inside the frame and is logged there, so it neither stops the engine nor
  // reaches the caller.
  world.test.RunFrame();
  EXPECT_TRUE(world.Logged("[MessageBox Exception the box has no header label (title)"));
  EXPECT_EQ(UICommon::MessageBoxStack().back(), headless) << "the box stays open";
}

TEST_F(MessageBoxTest, TheCountdownStepsOnGameSecondsAndHidesItsLabel) {
  MessageBox* box = Show("body", "no", 3);
  world.test.RunFrame();  // the box starts
  ASSERT_TRUE(box->timerLabel->Object().ActiveSelf());
  std::vector<std::string> seen{box->timerLabel->Text()};
  // Each round checks halfway through a second and again at its end. In the third round the label
  // is already hidden and adds nothing, so 00:00:00 is never recorded.
  for (int second = 0; second < 3; ++second) {
    world.RunFor(0.5);
    EXPECT_EQ(box->timerLabel->Text(), seen.back()) << "within a second the text stays";
    world.RunFor(0.5);
    if (box->timerLabel->Object().ActiveSelf()) seen.push_back(box->timerLabel->Text());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"00:00:03", "00:00:02", "00:00:01"}));
  EXPECT_FALSE(box->timerLabel->Object().ActiveSelf());
  EXPECT_EQ(UICommon::MessageBoxStack().back(), box) << "the box does not close when the countdown ends";
}

TEST_F(MessageBoxTest, DurationsShowDaysBeforeTheClock) {
  // The day part appears only from 86400 s on: 86399 is still 23:59:59, and 90061 = 86400 + 3600 +
  // 60 + 1 gives 1.01:01:01.
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{3, "00:00:03"},       {75, "00:01:15"},      {3600, "01:00:00"},         {86399, "23:59:59"},
               {86400, "1.00:00:00"}, {90061, "1.01:01:01"}, {INT_MAX, "24855.03:14:07"}};
  for (const auto& c : cases) EXPECT_EQ(MessageBox::FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST_F(MessageBoxTest, NegativeAndHugeCountdowns) {
  // A negative count is held at 0 and shows no label, just like a box without a countdown. The
  // largest int is the other end and must not overflow on its way to the text.
  MessageBox* negative = Show("negative", "no", -5);
  MessageBox* huge = Show("huge", "no", INT_MAX);
  world.test.RunFrame();
  EXPECT_EQ(negative->timeLeft, 0);
  EXPECT_FALSE(negative->timerLabel->Object().ActiveSelf());
  EXPECT_EQ(huge->timerLabel->Text(), "24855.03:14:07");
}

TEST_F(MessageBoxTest, APauseFreezesTheCountdownWhileAToastStillCloses) {
  MessageBox* box = Show("body", "no", 5);
  world.test.RunFrame();
  // Scale 0 stops game time, which drives the countdown, while the toast runs on real time and
  // must still finish.
  world.engine.SetTimeScale(0);
  ToastUI* toast = UICommon::ShowToast("paused");
  world.test.RunFrame();
  EXPECT_EQ(toast->label->Text(), "paused");
  ASSERT_TRUE(world.ShownNamed("ToastUI(Clone)"));
  EXPECT_EQ(world.ShownNamed("ToastUI(Clone)")->kind, ui::PanelKind::Toast);

  // The toast: 0.25 s open, 1.5 s shown, 0.25 s back, on real time.
  world.RunFor(1.9);
  EXPECT_TRUE(world.ShownNamed("ToastUI(Clone)")) << "still within its 1.5 s";
  // The toast lasts 0.25 + 1.5 + 0.25 = 2.0 s. One frame plus 1.9 s is still inside that, and
  // another 0.3 s is past it, so the object must be gone too.
  world.RunFor(0.3);
  EXPECT_FALSE(world.ShownNamed("ToastUI(Clone)"));
  EXPECT_EQ(world.RootsNamed("ToastUI(Clone)"), 0);
  EXPECT_EQ(box->timerLabel->Text(), "00:00:05") << "no game time passed";

  world.engine.SetTimeScale(1);
  // The countdown resumes where it stopped: one game second takes it from 5 to 4, with nothing
  // caught up for the pause.
  world.RunFor(1.0);
  EXPECT_EQ(box->timerLabel->Text(), "00:00:04");
}

TEST_F(MessageBoxTest, CallbacksDecideAndOneThatThrowsIsLoggedAlone) {
  std::vector<std::string> calls;
  MessageBox* box = Show(
      "body", "no", 0, [&](MessageBox*) -> void { throw std::runtime_error("first callback failed"); },
      [&](MessageBox* b) {
        calls.push_back("second");
        b->Close();
      });
  world.test.RunFrame();
  auto shown = world.ShownNamed("MessageBox(Clone)");
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->buttons.size(), 2u);
  // Click still reports success, because the exception is caught and logged on the button's side
  // and does not travel up to whoever clicked.
  EXPECT_TRUE(shown->buttons[0].button->Click());
  EXPECT_TRUE(world.Logged("first callback failed"));
  EXPECT_EQ(UICommon::MessageBoxStack().size(), 1u) << "a button never closes its box itself";

  // Both callbacks of one button run even when the first throws.
  box->button1->OnClicked2 = [&](GameMessageBox*) { calls.push_back("first's second"); };
  box->button1->OnClick();
  EXPECT_EQ(calls, std::vector<std::string>{"first's second"});

  EXPECT_TRUE(shown->buttons[1].button->Click());
  EXPECT_EQ(calls.back(), "second");
  EXPECT_TRUE(UICommon::MessageBoxStack().empty());
  // No frame has run since the callback closed the box, so the pointer is still good. A repeated
  // Close finds the box no longer in the stack and changes nothing.
  box->Close();  // closed twice
  EXPECT_TRUE(UICommon::MessageBoxStack().empty());
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("MessageBox(Clone)"), 0);
}

TEST_F(MessageBoxTest, AnOutsideClickClosesOnlyWhenTheTemplateSaysSo) {
  MessageBox* stays = Show("stays");
  stays->outSideClosed = false;
  world.test.RunFrame();
  auto shown = world.ShownNamed("MessageBox(Clone)");
  ASSERT_TRUE(shown && shown->outsideClick);
  // The mask takes the click in both cases; the flag only decides whether the box closes. It is
  // read at the time of the click, so setting it to true below works without another frame.
  EXPECT_TRUE(shown->outsideClick->Click());
  EXPECT_EQ(UICommon::MessageBoxStack().size(), 1u);
  stays->outSideClosed = true;
  EXPECT_TRUE(shown->outsideClick->Click());
  EXPECT_TRUE(UICommon::MessageBoxStack().empty());
}

TEST_F(MessageBoxTest, TheSupportButtonSendsTheRecordAlsoAfterTheBoxClosed) {
  player::DeviceInfo device;
  device.systemMemorySize = 2048;
  player::DeviceFacts::Set(device);
  GlobalBridge::GetDeviceId = [] { return std::string("D1"); };
  GlobalBridge::GetUserId = [] { return std::string("u9"); };
  GlobalBridge::GetLanguage = [] { return 40; };
  // The server id is sent as text, and an empty slot on the bridge is sent as "-1".
  const struct {
    const char* name;
    std::function<int()> serverId;
    const char* expected;
  } cases[] = {{"no server id", nullptr, "-1"}, {"server 42", [] { return 42; }, "42"}};
  for (const auto& c : cases) {
    GlobalBridge::GetServerId = c.serverId;
    // Both cases share one SDK, whose request list keeps growing, so each case checks that exactly
    // one request was added.
    const std::size_t before = world.sdk->Requests().size();
    MessageBox* box =
        UICommon::ShowMessageBox("body", "ok", nullptr, std::nullopt, nullptr, true, 0, "login");
    world.test.RunFrame();
    EXPECT_TRUE(box->button3->Object().ActiveSelf());
    EXPECT_EQ(box->button3->label->Text(), "s1:Contact_Official");
    const auto shown = world.ShownNamed("MessageBox(Clone)");
    ASSERT_TRUE(shown);
    // The second button text is missing, so the two buttons are "ok" and support, and index 1 is
    // the support button.
    ASSERT_EQ(shown->buttons.size(), 2u);
    shown->buttons[1].button->Click();
    box->Close();  // the SDK answers a frame later, when the box is gone
    world.test.RunFrames(3);
    ASSERT_EQ(world.sdk->Requests().size(), before + 1) << c.name;
    const auto& user = world.sdk->Requests().back().user;
    // The name is the device id followed by the box's record text and the memory size in brackets:
    // D1, login and 2048 give D1(login-2048).
    EXPECT_EQ(user.userName, "D1(login-2048)") << c.name;
    EXPECT_EQ(user.userId, "u9") << c.name;
    EXPECT_EQ(user.serverId, c.expected) << c.name;
    EXPECT_EQ(world.sdk->Language(), "zh_CN") << c.name;
  }
}

}  // namespace
