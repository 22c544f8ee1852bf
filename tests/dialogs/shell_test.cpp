// The shell screens: the version overlay (its lines, the repair button decided at wake, the two
// openers and what blocks them, replaced and destroyed overlays) and the agreement screen (the
// hint, the acceptance saved at once, the pages); the dialogs' scene helpers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DialogWorld.h"
#include "dialogs/CNEULAUI.h"
#include "dialogs/DialogTemplates.h"
#include "dialogs/GameMessageBox.h"
#include "dialogs/GameUI.h"
#include "dialogs/MessageBox.h"
#include "dialogs/UICommon.h"
#include "player/SceneObject.h"
#include "player/StoredSettings.h"
#include "ui/Button.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TweenPosition.h"

using namespace OrvelHot;
using dialogtest::DialogWorld;

namespace {

// gtest builds a new fixture object for every test, so each test starts with its own DialogWorld
// and places the overlays it needs itself.
struct ShellTest : ::testing::Test {
  DialogWorld world;

  void SetUp() override {
    // The hook has to be set before an overlay is placed: the overlay's first line is built from
    // this value, "1.2.3" showing as "App v1.2.3".
    GlobalBridge::GetVersion = [] { return std::string("1.2.3"); };
  }

  // The returned pointer does not own the overlay. The scene keeps the object after the local
  // handle goes, so a test may use the pointer only until that overlay is destroyed.
  GameUI* PlaceOverlay() {
    auto object = DialogTemplates::InstantiateFromBundle("GameUI");
    world.test.RunFrame();  // it starts
    return object->GetComponent<GameUI>();
  }
  bool RepairButtonShown(const GameUI& overlay) const { return overlay.button->ActiveSelf(); }
  // Clicks the overlay's repair button as a player would; false when it is not there.
  bool PressRepair() {
    // The view is looked up again on each press, so the press goes through what is on screen at
    // that moment. Both checks must come before the index, since a missing overlay or a hidden
    // button leaves nothing to click.
    const auto overlay = world.ShownNamed("GameUI");
    if (!overlay || overlay->buttons.empty()) return false;
    return overlay->buttons[0].button->Click();
  }
};

// The app line is there from the start, while the resource and user lines come with their setters,
// in a fixed order.
TEST_F(ShellTest, TheOverlayShowsOneToThreeLines) {
  GameUI* overlay = PlaceOverlay();
  ASSERT_EQ(GameUI::Instance(), overlay);
  // The overlay goes without the "(Clone)" suffix that the dialogs carry; PressRepair and the view
  // lookups find it by this exact name.
  EXPECT_EQ(overlay->Object().Name(), "GameUI");
  EXPECT_TRUE(world.engine.SurvivesSceneLoad(&overlay->Object()));
  EXPECT_EQ(overlay->version->Text(), "App v1.2.3");
  overlay->LoadResVersion("45");
  overlay->SetUID("u9");
  EXPECT_EQ(overlay->version->Text(), "App v1.2.3\nRes v45\nUID u9");
  // An empty resource version takes its whole line out instead of leaving a bare "Res v" or a
  // blank line, so three lines become two and the UID moves up.
  overlay->LoadResVersion("");
  EXPECT_EQ(overlay->version->Text(), "App v1.2.3\nUID u9");
  const auto shown = world.ShownNamed("GameUI");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->kind, ui::PanelKind::Overlay);
  EXPECT_EQ(shown->message, "App v1.2.3\nUID u9");
}

TEST_F(ShellTest, TheRepairButtonShowsExactlyWhenTheManifestWasThereAtWake) {
  GameUI* without = PlaceOverlay();
  EXPECT_FALSE(RepairButtonShown(*without));
  world.WriteManifest();
  // The manifest now exists and the first overlay gets another frame, which would reveal a button
  // that is decided again after wake.
  world.test.RunFrame();
  EXPECT_FALSE(RepairButtonShown(*without)) << "looked for only at wake";

  GameUI* with = PlaceOverlay();
  EXPECT_TRUE(RepairButtonShown(*with));
  EXPECT_EQ(with->label->Text(), "s2:self_repair");

  // A folder where the manifest belongs is no manifest.
  std::filesystem::remove(world.ManifestPath());
  // The file had to be removed first, because a directory cannot be created at a path that a
  // regular file holds. The path then exists again, so a plain existence check would wrongly show
  // the button.
  std::filesystem::create_directories(world.ManifestPath());
  EXPECT_FALSE(RepairButtonShown(*PlaceOverlay()));
}

TEST_F(ShellTest, ASecondRepairPressOpensNoSecondDialog) {
  world.WriteManifest();
  PlaceOverlay();
  ASSERT_TRUE(PressRepair());
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("GameMessageBox(Clone)"), 1);
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 0.0f) << "the repair dialog pauses the game";
  // The click itself still succeeds while the dialog is open. What keeps a second dialog away is
  // therefore the opener's own check and not a disabled or hidden button, and the root count stays
  // at 1.
  ASSERT_TRUE(PressRepair());
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("GameMessageBox(Clone)"), 1);
}

// Three blockers are tried in turn: a message box, the repair dialog and the notice itself. Each
// of the first two is closed and given a frame before the next step, because a leftover dialog
// would block the notice and let the next expectation pass for the wrong reason.
TEST_F(ShellTest, TheAgeNoticeNeverCoversAnotherDialog) {
  GameUI* overlay = PlaceOverlay();
  MessageBox* box = UICommon::ShowMessageBox("body", "ok", nullptr, std::nullopt, nullptr, false, 0, "");
  overlay->ShowAgeLimitTips();
  EXPECT_EQ(world.RootsNamed("GameReportMessageBox(Clone)"), 0) << "not over a message box";
  box->Close();
  world.test.RunFrame();

  // No manifest exists in this test, yet the repair dialog opens: the manifest decides only
  // whether the button shows, not whether this call works.
  overlay->ShowCleanUpBundleUI();
  world.test.RunFrame();
  overlay->ShowAgeLimitTips();
  EXPECT_EQ(world.RootsNamed("GameReportMessageBox(Clone)"), 0) << "not over the repair dialog";
  world.engine.Find("GameMessageBox(Clone)")->GetComponent<GameMessageBox>()->Cancel();
  world.test.RunFrame();

  // Both calls come in the same frame, so the second has to notice a notice that has not yet been
  // through a frame.
  overlay->ShowAgeLimitTips();
  overlay->ShowAgeLimitTips();
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("GameReportMessageBox(Clone)"), 1) << "and not over itself";
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 0.0f);
  const auto notice = world.ShownNamed("GameReportMessageBox(Clone)");
  ASSERT_TRUE(notice);
  ASSERT_EQ(notice->buttons.size(), 1u);
  notice->buttons[0].button->Click();
  // The click resumes time at once, before another frame runs; the dialog's object is checked for
  // only after the frame below.
  EXPECT_FLOAT_EQ(world.engine.TimeScale(), 1.0f);
  world.test.RunFrame();
  EXPECT_EQ(world.RootsNamed("GameReportMessageBox(Clone)"), 0);
}

// The instance always has to be the newest living overlay, so an older one may clear it on its way
// out only if it still points to itself.
TEST_F(ShellTest, DestroyingAnOlderOverlayKeepsTheNewerOne) {
  GameUI* older = PlaceOverlay();
  GameUI* newer = PlaceOverlay();
  EXPECT_EQ(GameUI::Instance(), newer);
  older->Destroy();
  EXPECT_EQ(GameUI::Instance(), newer);
  // Checked again after a frame, since the older object's actual destruction could otherwise clear
  // the newer instance late.
  world.test.RunFrame();
  EXPECT_EQ(GameUI::Instance(), newer);
  world.engine.Destroy(&newer->Object());  // gone another way than its Destroy
  world.test.RunFrame();
  EXPECT_EQ(GameUI::Instance(), nullptr);
}

// The agreement screen: its pages and hint, as its template would wire them.
constexpr const char* kAgreementScreen =
    R"({"name": "CNEULAUI", "components": [{"type": "CNEULAUI", "fields": {
    "tipsObj": {"ref": "Tips"}, "tipsTween": {"ref": "Tips"}, "upPartObj": {"ref": "UserAgreement"},
    "paPartObj": {"ref": "Privacy"}, "upScroll": {"ref": "UserAgreement"}, "paScroll": {"ref": "Privacy"}}}],
  "children": [
    {"name": "Tips", "components": [{"type": "TweenPosition", "fields": {"from": [0, -100], "to": [0, 0], "duration": 1, "enabled": false},
                                     "on": {"finished": [{"target": "", "component": "CNEULAUI", "method": "OnTweenEnd"}]}}]},
    {"name": "UserAgreement", "components": [{"type": "ScrollView", "fields": {"viewHeight": 100}}]},
    {"name": "Privacy", "components": [{"type": "ScrollView", "fields": {"viewHeight": 100}}]}]})";

// Builds the agreement screen from the JSON above instead of a bundle, so that the references and
// the tween's finished event are wired by name as in a template.
struct AgreementTest : ::testing::Test {
  DialogWorld world;
  CNEULAUI* screen = nullptr;

  void SetUp() override {
    auto description = std::make_shared<const player::ObjectDescription>(
        player::ObjectDescription::FromJson(kAgreementScreen));
    // The builder captures its own share of the description, so the parsed data lives as long as
    // the callback that reads it.
    auto object = world.engine.Instantiate(
        "CNEULAUI", [description](player::SceneObject& made) { description->BuildInto(made); });
    screen = object->GetComponent<CNEULAUI>();
    world.test.RunFrame();
  }
};

TEST_F(AgreementTest, QuitShowsTheHintOnceUntilItsTweenEnds) {
  // The JSON does not mark the hint as inactive; the screen has hidden it by now.
  EXPECT_FALSE(screen->tipsObj->ActiveSelf());
  screen->OnClickQuit();
  world.RunFor(0.5);
  // The tween lasts 1 second, so half a second brings it near the middle. The bound of 0.3 leaves
  // room for frame steps.
  const float halfWay = screen->tipsTween->Factor();
  EXPECT_GT(halfWay, 0.3f);
  screen->OnClickQuit();  // while the hint shows: the animation is not started again
  world.RunFor(0.1);
  // A restarted tween would have played only 0.1 of its 1 second and would stand well below the
  // earlier value.
  EXPECT_GT(screen->tipsTween->Factor(), halfWay);
  // With this, 1.6 seconds have passed since the first click, more than the tween's 1 second, so
  // its finished event has called OnTweenEnd.
  world.RunFor(1.0);
  EXPECT_FALSE(screen->tipsObj->ActiveSelf()) << "the tween's end hides the hint";
  screen->OnClickQuit();
  EXPECT_TRUE(screen->tipsObj->ActiveSelf());
  // Read before any frame runs: the click itself has to rewind the tween, which the first hint
  // left at its end.
  EXPECT_FLOAT_EQ(screen->tipsTween->Factor(), 0.0f) << "a new hint plays from its start";
}

TEST_F(AgreementTest, AgreeStoresAndSavesTheAcceptanceAroundClosedAction) {
  std::vector<std::string> linesBeforeAction;
  // The action copies the log as it stands when called. Finding exactly the start line there
  // proves both that the action ran and that the end line is written after it.
  screen->closedAction = [&] {
    for (const auto& [level, line] : world.log.Lines()) linesBeforeAction.push_back(line);
  };
  screen->OnClickAgree();
  EXPECT_EQ(linesBeforeAction, std::vector<std::string>{"OnClickAgree Start!"});
  EXPECT_TRUE(world.Logged("OnClickAgree End!"));
  // The screen is only deactivated, not destroyed, which is why the same pointer can agree a
  // second time below.
  EXPECT_FALSE(screen->Object().ActiveSelf());
  player::StoredSettings::Close();  // what is in memory goes; the file tells
  player::StoredSettings::Open(world.SettingsFile().string());
  EXPECT_EQ(player::StoredSettings::GetInt("ORVEL_CN_EULA_KEY"), 1) << "the acceptance is in the file";

  // Without a closing action the same, and an action that throws still lets the end line out.
  world.log.Clear();
  // The log was cleared just before, so the end line found below belongs to this second run. The
  // exception must be caught inside OnClickAgree; if it escaped, the test would fail at the call.
  screen->closedAction = [] { throw std::runtime_error("opener failed"); };
  screen->OnClickAgree();
  EXPECT_TRUE(world.Logged("opener failed"));
  EXPECT_TRUE(world.Logged("OnClickAgree End!"));
}

TEST_F(AgreementTest, PagesOpenAtTheirStartAndBackCloses) {
  // Member pointers let one loop run the same steps on both pages, so a page wired to the other's
  // scroll view or back button shows up under its own name.
  const struct {
    const char* name;
    void (CNEULAUI::*open)();
    void (CNEULAUI::*back)();
    player::SceneObject* CNEULAUI::*page;
    ui::ScrollView* CNEULAUI::*scroll;
  } pages[] = {
      {"user agreement", &CNEULAUI::OnClickUserProtocol, &CNEULAUI::OnClickUPBack, &CNEULAUI::upPartObj,
       &CNEULAUI::upScroll},
      {"privacy", &CNEULAUI::OnClickPrivacyAgreement, &CNEULAUI::OnClickPABack, &CNEULAUI::paPartObj,
       &CNEULAUI::paScroll},
  };
  for (const auto& p : pages) {
    player::SceneObject* page = screen->*p.page;
    ui::ScrollView* scroll = screen->*p.scroll;
    EXPECT_FALSE(page->ActiveSelf()) << p.name;
    // Content of 500 in a view of 100 leaves 400 to scroll, so the 200 below is a real offset that
    // opening has to bring back to 0.
    scroll->SetContentHeight(500);
    scroll->ScrollBy(200);
    (screen->*p.open)();
    EXPECT_TRUE(page->ActiveSelf()) << p.name;
    EXPECT_FLOAT_EQ(scroll->Offset(), 0.0f) << p.name;
    // An offset other than 0 is needed here: a second open that reset the page would put it back
    // to 0 instead of leaving 50.
    scroll->ScrollBy(50);
    (screen->*p.open)();  // open already: nothing changes
    EXPECT_FLOAT_EQ(scroll->Offset(), 50.0f) << p.name;
    (screen->*p.back)();
    EXPECT_FALSE(page->ActiveSelf()) << p.name;
  }
}

TEST(SceneHelpersTest, GridChildrenLeaveAtOnceAndAreDestroyedAtTheFramesEnd) {
  testsupport::TestEngine test;
  auto gridObject = test.Engine().CreateObject("Grid");
  auto* grid = gridObject->AddComponent<ui::Grid>();
  // Weak pointers watch the children without keeping them alive; shared ones would make the expiry
  // check after the frame fail.
  std::vector<std::weak_ptr<player::SceneObject>> children;
  for (const char* name : {"00", "01", "02"})
    children.push_back(test.Engine().CreateObject(name, gridObject.get()));
  children.back().lock()->SetActive(false);  // inactive children go too

  UICommon::RemoveGridChildren(grid);
  // The children leave the hierarchy during the call, so the grid can be refilled in the same
  // frame without the old items counting in its order.
  EXPECT_TRUE(gridObject->Children().empty());
  EXPECT_TRUE(grid->OrderedChildren().empty());
  for (const auto& child : children) EXPECT_FALSE(child.expired()) << "destroyed only at the frame's end";
  test.RunFrame();
  for (const auto& child : children) EXPECT_TRUE(child.expired());

  auto item = test.Engine().CreateObject("Item");
  // Position and scale start away from their defaults, so the checks below show that AddToParent
  // resets both and does not merely change the parent.
  item->SetLocalPosition({5, 6, 7});
  item->SetLocalScale({3, 3, 3});
  UICommon::AddToParent(item.get(), gridObject.get());
  EXPECT_EQ(item->Parent(), gridObject.get());
  EXPECT_EQ(item->LocalPosition(), (player::Vector3{0, 0, 0}));
  EXPECT_EQ(item->LocalScale(), (player::Vector3{1, 1, 1}));
}

}  // namespace
