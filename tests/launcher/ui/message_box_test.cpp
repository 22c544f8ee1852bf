// The launcher's message box made from its template: default button, stacking depth, button
// order and click handling.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/ui/HybridUI_Button.h"
#include "launcher/ui/HybridUI_MessageBox.h"
#include "launcher/ui/LauncherTemplates.h"
#include "launcher/ui/Multilanguage.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "support/SourceTree.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/Grid.h"
#include "ui/Panel.h"
#include "ui/UiInspector.h"

using namespace OrvelHybrid;

namespace {

// The resources folder of the source tree, so that captions such as "Yes" come from the real text
// tables and not from a fixture.
std::string RepoResources() {
  return (testsupport::SourceTree() / "resources").string();
}

// Members are built in declaration order: the engine must exist before uiRoot is created in it,
// and the device facts and resource folder are saved before SetUp overwrites them. Both are
// process-wide, so TearDown has to put them back for the tests that follow.
struct MessageBoxTest : ::testing::Test {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  std::shared_ptr<player::SceneObject> uiRoot = engine.CreateObject("UIRoot");
  player::DeviceInfo savedDevice = player::DeviceFacts::Current();
  std::string savedFolder = player::BuildResources::Folder();

  void SetUp() override {
    player::BuildResources::SetFolder(RepoResources());
    player::DeviceFacts::Current().systemLanguage = "English";
    // A loaded text table is kept until Reset, so without this call a table loaded by an earlier
    // test would answer in spite of the new folder and language.
    Multilanguage::Reset();
    // Show instantiates the box by template name, and each test has a new engine, so the templates
    // are registered again every time.
    RegisterLauncherTemplates(engine);
  }
  void TearDown() override {
    Multilanguage::Reset();
    player::DeviceFacts::Set(savedDevice);
    player::BuildResources::SetFolder(savedFolder);
  }

  // Instantiates the box under uiRoot and then fills it through Init. The result is a non-owning
  // pointer that must not be used once the engine has destroyed the object. It is null if the
  // template carries no such component, which is why the tests assert on it first.
  HybridUI_MessageBox* Show(const std::string& message, const std::vector<ButtonInfo>& buttons) {
    auto object = engine.Instantiate("HybridUI_MessageBox", uiRoot.get());
    auto* box = object->GetComponent<HybridUI_MessageBox>();
    if (box) box->Init(message, buttons);
    return box;
  }
  // Gets from the inspector's view to the launcher's own button component, which sits on the same
  // scene object as the toolkit button.
  static HybridUI_Button* ButtonOf(const ui::ButtonView& view) {
    return view.button->Object().GetComponent<HybridUI_Button>();
  }
};

TEST_F(MessageBoxTest, WithoutButtonsOneGreenYesButtonClosesTheBoxAtFrameEnd) {
  HybridUI_MessageBox* box = Show("No buttons here", {});
  ASSERT_NE(box, nullptr);
  // The count is static and outlives each test's engine, so the absolute value 1 also requires
  // that boxes left open by earlier tests were taken off it.
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 1);

  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, "No buttons here");
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  // A reference into dialogs, used again by the posted job below, so dialogs must stay unchanged
  // until the frame has run.
  const ui::ButtonView& yes = dialogs[0].buttons[0];
  EXPECT_EQ(yes.caption, "Yes");
  EXPECT_EQ(yes.caption, Multilanguage::GetString("yes"));
  EXPECT_EQ(yes.color, (ui::Rgba{0, 1, 0, 1}));
  EXPECT_TRUE(yes.clickable);

  player::SceneObject* boxObject = &box->Object();
  bool stillThereAfterClick = false;
  // The click is posted so that it happens inside the frame. The flag is read straight after it,
  // while the box must still exist; once RunFrame returns the object is gone and boxObject may no
  // longer be dereferenced.
  engine.MainThread().Post([&] {
    EXPECT_TRUE(yes.button->Click());
    stillThereAfterClick = !boxObject->IsDestroyed();
  });
  engine.RunFrame();
  EXPECT_TRUE(stillThereAfterClick);
  EXPECT_TRUE(uiRoot->Children().empty());
  EXPECT_TRUE(ui::UiInspector::VisibleDialogs(engine).empty());
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 0);
}

TEST_F(MessageBoxTest, SecondBoxDrawsAboveAndClosingItLeavesTheFirst) {
  HybridUI_MessageBox* first = Show("first", {});
  HybridUI_MessageBox* second = Show("second", {});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The depth follows the number of boxes showing: the first gets 1, the second 2.
  EXPECT_EQ(first->_panel->Depth(), 1);
  EXPECT_EQ(second->_panel->Depth(), 2);
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 2);

  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].message, "second");  // topmost first

  // The second box was also given no buttons, so its only button is the default "Yes", which
  // closes it by the end of the next frame.
  ASSERT_TRUE(dialogs[0].buttons.at(0).button->Click());
  engine.RunFrame();
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 1);
  dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, "first");
  // Closing the upper box does not renumber the one below.
  EXPECT_EQ(first->_panel->Depth(), 1);

  // A box switched off and on again is counted anew and goes on top of the count.
  first->Object().SetActive(false);
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 0);
  first->Object().SetActive(true);
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 1);
}

TEST_F(MessageBoxTest, ButtonsKeepTheGivenOrderColoursAndActions) {
  const ui::Rgba blue{0.396f, 0.51f, 0.918f, 1};
  const ui::Rgba green{0.6f, 0.918f, 0.396f, 1};
  std::vector<std::string> clicked;
  HybridUI_MessageBox* seen = nullptr;
  std::vector<ButtonInfo> infos;
  // Twelve buttons take the index into two digits, where unpadded names would sort "10" before "2"
  // as text. Padded to "00" through "11", text order and number order agree.
  for (int i = 0; i < 12; ++i) {
    std::string caption = "button " + std::to_string(i);
    // Even indices are blue, odd ones green. The caption is captured by value because the local
    // string ends with each pass of the loop, while clicked and seen are shared by reference.
    infos.push_back({i % 2 ? green : blue, caption, [&, caption](HybridUI_MessageBox& box) {
                       clicked.push_back(caption);
                       seen = &box;
                     }});
  }
  // The bracketed colour codes are markup: the inspector is expected to report only "pick".
  HybridUI_MessageBox* box = Show("[CC3A35]pick[-]", infos);
  ASSERT_NE(box, nullptr);

  std::vector<std::string> names;
  for (auto* child : box->_buttonGrid->OrderedChildren()) names.push_back(child->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
                                             "11"}));

  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, "pick");
  ASSERT_EQ(dialogs[0].buttons.size(), infos.size());
  // Each x must exceed the one before, so the buttons run from left to right; starting at -1 lets
  // the first one sit at 0.
  float lastX = -1;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const ui::ButtonView& view = dialogs[0].buttons[i];
    EXPECT_EQ(view.caption, infos[i].Text);
    EXPECT_EQ(view.color, infos[i].BGColor);
    EXPECT_EQ(view.button->Object().LocalScale(), (player::Vector3{1, 1, 1}));
    float x = view.button->Object().LocalPosition().x;
    EXPECT_GT(x, lastX) << "laid out in order";
    lastX = x;
  }

  // Clicked against their order, 10 before 3, so each click must run the action of its own button.
  // Neither action closes the box, hence the check after the frame that it is still showing.
  ASSERT_TRUE(dialogs[0].buttons[10].button->Click());
  ASSERT_TRUE(dialogs[0].buttons[3].button->Click());
  EXPECT_EQ(clicked, (std::vector<std::string>{"button 10", "button 3"}));
  EXPECT_EQ(seen, box);
  engine.RunFrame();
  EXPECT_EQ(ui::UiInspector::VisibleDialogs(engine).size(), 1u) << "a box never closes by itself";
}

TEST_F(MessageBoxTest, GridOrdersButtonsAddedOutOfOrderByTheirIndex) {
  HybridUI_MessageBox* box = Show("", {{ui::Rgba{}, "zero", nullptr}});
  ASSERT_NE(box, nullptr);
  // The first argument is the index that names the button and decides its place, whatever the
  // order of adding. Gaps are allowed: 12, 3 and 1 join the existing 0 and come out as 00, 01, 03,
  // 12.
  box->AddButton(12, {ui::Rgba{}, "twelve", nullptr});
  box->AddButton(3, {ui::Rgba{}, "three", nullptr});
  box->AddButton(1, {ui::Rgba{}, "one", nullptr});
  // These buttons were added after Init, so the grid is laid out again before its order is read.
  box->_buttonGrid->Reposition();
  std::vector<std::string> names, captions;
  for (auto* child : box->_buttonGrid->OrderedChildren()) names.push_back(child->Name());
  const auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  for (const auto& view : dialogs.at(0).buttons) captions.push_back(view.caption);
  EXPECT_EQ(names, (std::vector<std::string>{"00", "01", "03", "12"}));
  EXPECT_EQ(captions, (std::vector<std::string>{"zero", "one", "three", "twelve"}));
}

TEST_F(MessageBoxTest, ClickIsNotDeliveredWhileTheColliderIsOff) {
  int calls = 0;
  // Starts as true so that the final check fails if the action never ran.
  bool secondTouchDelivered = true;
  // The action captures this variable by reference, so it can be filled in after Show, but it must
  // be set before the first delivered click.
  ui::Button* self = nullptr;
  HybridUI_MessageBox* box = Show("x", {{ui::Rgba{}, "go", [&](HybridUI_MessageBox&) {
                                           ++calls;
                                           // A second touch while the action runs does not arrive.
                                           secondTouchDelivered = self->Click();
                                         }}});
  ASSERT_NE(box, nullptr);
  // Copied, because the vectors returned by VisibleDialogs are temporaries that end with this
  // statement.
  const ui::ButtonView view = ui::UiInspector::VisibleDialogs(engine).at(0).buttons.at(0);
  self = view.button;
  HybridUI_Button* button = ButtonOf(view);
  ASSERT_NE(button, nullptr);

  button->Collider()->SetEnabled(false);
  EXPECT_FALSE(view.button->Click());
  // Inspected afresh, since the clickable flag in the copied view is only a snapshot from before
  // the collider was switched off.
  EXPECT_FALSE(ui::UiInspector::VisibleDialogs(engine).at(0).buttons.at(0).clickable);
  EXPECT_EQ(calls, 0);

  button->Collider()->SetEnabled(true);
  EXPECT_TRUE(view.button->Click());
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(secondTouchDelivered);
  EXPECT_TRUE(button->Collider()->Enabled());
}

TEST_F(MessageBoxTest, ThrowingCallbackIsSwallowedAndTheButtonWorksAgain) {
  int calls = 0;
  HybridUI_MessageBox* box = Show("x", {{ui::Rgba{}, "bad", [&](HybridUI_MessageBox&) {
                                           ++calls;
                                           throw std::runtime_error("action failed");
                                         }}});
  ASSERT_NE(box, nullptr);
  const ui::ButtonView view = ui::UiInspector::VisibleDialogs(engine).at(0).buttons.at(0);
  EXPECT_NO_THROW(view.button->Click());
  // The collider has to be on again even though the action left by an exception; otherwise the
  // second click below would not be delivered and calls would stay at 1.
  EXPECT_TRUE(ButtonOf(view)->Collider()->Enabled());
  EXPECT_TRUE(view.button->Click());
  EXPECT_EQ(calls, 2);
}

TEST_F(MessageBoxTest, ActionThatTearsTheBoxDownAtOnceIsSafe) {
  int after = 0;
  // Destroys the box and runs a frame from within its own action, so box and button are gone
  // before the action returns. The increment comes last and is reached only if control survives
  // the teardown.
  auto tearDown = [&](HybridUI_MessageBox& b) {
    b.Object().GetEngine().Destroy(&b.Object());
    b.Object().GetEngine().RunFrame();
    ++after;
  };
  // Through a touch, and through the handler called directly.
  HybridUI_MessageBox* touched = Show("x", {{ui::Rgba{}, "close", tearDown}});
  ASSERT_NE(touched, nullptr);
  EXPECT_TRUE(ui::UiInspector::VisibleDialogs(engine).at(0).buttons.at(0).button->Click());

  HybridUI_MessageBox* direct = Show("y", {{ui::Rgba{}, "close", tearDown}});
  ASSERT_NE(direct, nullptr);
  // Skips the toolkit button and calls the box's handler itself, so this path has to cope with the
  // box vanishing without help from Click.
  direct->OnButtonClick(ButtonOf(ui::UiInspector::VisibleDialogs(engine).at(0).buttons.at(0)));

  EXPECT_EQ(after, 2);
  EXPECT_TRUE(uiRoot->Children().empty());
  EXPECT_EQ(HybridUI_MessageBox::_showingCount, 0);
}

}  // namespace
