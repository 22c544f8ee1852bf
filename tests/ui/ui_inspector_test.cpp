// The inspector reports the dialogs a player sees, topmost first, with buttons in grid order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/Engine.h"
#include "player/render/Camera.h"
#include "ui/Button.h"
#include "ui/Collider.h"
#include "ui/Grid.h"
#include "ui/Label.h"
#include "ui/OutsideClickMask.h"
#include "ui/Panel.h"
#include "ui/Sprite.h"
#include "ui/UiInspector.h"

namespace {

// Builds small scenes of panels, labels, buttons and cameras, then checks the list that
// UiInspector::VisibleDialogs makes of them. The helpers attach objects to the engine's scene and
// hand back raw pointers, which the tests use to change a scene or to compare identities. Each
// call to VisibleDialogs gives a list of the scene as it then is, so a test that changes the scene
// calls it again.
struct InspectorTest : ::testing::Test {
  player::Engine engine{std::make_shared<player::ManualClock>()};

  player::SceneObject* PanelObject(const std::string& name, int depth,
                                   player::SceneObject* parent = nullptr) {
    auto object = engine.CreateObject(name, parent);
    object->AddComponent<ui::Panel>()->SetDepth(depth);
    return object.get();
  }
  ui::Label* LabelUnder(player::SceneObject* parent, const std::string& text) {
    auto* label = engine.CreateObject("label", parent)->AddComponent<ui::Label>();
    label->SetText(text);
    return label;
  }
  // Gives the button's object what the inspector reports: the sprite supplies the colour, a child
  // label the caption, and the collider decides whether the button is clickable. Without a
  // collider the button is still listed.
  ui::Button* ButtonUnder(player::SceneObject* parent, const std::string& name, const std::string& caption,
                          ui::Rgba color, bool collider = true) {
    auto object = engine.CreateObject(name, parent);
    object->AddComponent<ui::Sprite>()->SetColor(color);
    if (collider) object->AddComponent<ui::Collider>();
    LabelUnder(object.get(), caption);
    return object->AddComponent<ui::Button>();
  }
};

TEST_F(InspectorTest, ReadsMessageAndButtonsInGridOrder) {
  auto* box = PanelObject("box", 1);
  // The grid comes first among the children: button captions must not be taken for the message.
  auto grid = engine.CreateObject("grid", box);
  grid->AddComponent<ui::Grid>();
  const ui::Rgba blue{0.396f, 0.51f, 0.918f, 1};
  const ui::Rgba green{0.6f, 0.918f, 0.396f, 1};
  // "01" is created before "00", so listing "First" ahead of "Second" proves that the grid's name
  // order is used and not the order of creation.
  ui::Button* second = ButtonUnder(grid.get(), "01", "[FFFFFF]Second[-]", green, false);
  ui::Button* first = ButtonUnder(grid.get(), "00", "First", blue);
  LabelUnder(box, "[CC3A35]Alert[-]\nmore");

  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 1u);
  const ui::DialogView& d = dialogs[0];
  EXPECT_EQ(d.message, "Alert\nmore");
  // The same label is reported twice: `message` has the tags stripped, `markup` keeps them, and
  // the line break survives in both.
  EXPECT_EQ(d.markup, "[CC3A35]Alert[-]\nmore");
  EXPECT_EQ(d.depth, 1);
  EXPECT_EQ(d.object, box);
  ASSERT_EQ(d.buttons.size(), 2u);
  EXPECT_EQ(d.buttons[0].caption, "First");
  EXPECT_EQ(d.buttons[0].color, blue);
  EXPECT_TRUE(d.buttons[0].clickable);
  EXPECT_EQ(d.buttons[0].button, first);
  EXPECT_EQ(d.buttons[1].caption, "Second");
  EXPECT_EQ(d.buttons[1].color, green);
  EXPECT_FALSE(d.buttons[1].clickable);  // no collider
  EXPECT_EQ(d.buttons[1].button, second);
}

TEST_F(InspectorTest, OnlyShownPanelsTopmostFirstNestedPanelsApart) {
  auto* low = PanelObject("low", 1);
  LabelUnder(low, "low");
  // A panel inside another panel is a dialog of its own: its text must not show up in "low", and
  // its depth of 5 puts it above "high" at 3 although its parent has only 1.
  auto* nested = PanelObject("nested", 5, low);
  LabelUnder(nested, "nested");
  auto* high = PanelObject("high", 3);
  LabelUnder(high, "high");
  auto* hidden = PanelObject("hidden", 9);
  LabelUnder(hidden, "hidden");
  // Depths 9 and 8 would put "hidden" and "disabled" at the top if either an inactive object or a
  // disabled panel component were still reported.
  hidden->SetActive(false);
  auto* disabled = PanelObject("disabled", 8);
  LabelUnder(disabled, "disabled");
  disabled->GetComponent<ui::Panel>()->SetEnabled(false);
  PanelObject("empty", 7);  // shows nothing

  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[0].message, "nested");
  EXPECT_EQ(dialogs[1].message, "high");
  EXPECT_EQ(dialogs[2].message, "low");

  engine.Destroy(high);
  engine.RunFrame();
  dialogs = ui::UiInspector::VisibleDialogs(engine);
  // Only "high" has gone; "nested" keeps the first place and "low" moves up from index 2 to 1.
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].message, "low");
}

// Each dialog template brings its camera: the camera's depth orders first, the panel's after;
// a dialog without a camera draws at depth 0. Kinds and outside clicks are reported.
TEST_F(InspectorTest, CameraDepthOrdersBeforePanelDepth) {
  // Puts the camera beside the panel under a common root, so the inspector has to find it from the
  // panel's surroundings. The panel is returned, not the root, so that a test can add a mask or
  // change the kind.
  auto dialogWithCamera = [&](const std::string& name, float cameraDepth, int panelDepth) {
    auto root = engine.CreateObject(name);
    engine.CreateObject("Camera", root.get())->AddComponent<player::Camera>()->SetDepth(cameraDepth);
    auto* panel = PanelObject("Panel", panelDepth, root.get());
    LabelUnder(panel, name);
    return panel;
  };
  auto* launcher = PanelObject("launcher", 50);  // no camera of its own
  LabelUnder(launcher, "launcher");
  auto* box = dialogWithCamera("box", 101, 0);
  engine.CreateObject("Mask", box)->AddComponent<ui::OutsideClickMask>();
  auto* overlay = dialogWithCamera("overlay", 50, 0);
  overlay->GetComponent<ui::Panel>()->SetKind(ui::PanelKind::Overlay);
  dialogWithCamera("lower box", 100, 9);

  // Camera depths order the four as 101, 100, 50 and 0. Panel depth would give another order:
  // "launcher" has the highest at 50 and still comes last, because no camera counts as 0.
  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[0].message, "box");
  EXPECT_FLOAT_EQ(dialogs[0].cameraDepth, 101);
  // The mask under "box" fills outsideClick; "overlay" has no mask, so its pointer stays null.
  ASSERT_NE(dialogs[0].outsideClick, nullptr);
  EXPECT_EQ(dialogs[1].message, "lower box") << "a higher panel depth under a lower camera stays below";
  EXPECT_EQ(dialogs[2].message, "overlay");
  EXPECT_EQ(dialogs[2].kind, ui::PanelKind::Overlay);
  EXPECT_EQ(dialogs[2].outsideClick, nullptr);
  EXPECT_EQ(dialogs[3].message, "launcher");
  EXPECT_FLOAT_EQ(dialogs[3].cameraDepth, 0);
}

TEST_F(InspectorTest, HiddenButtonIsNotListed) {
  auto* box = PanelObject("box", 1);
  auto grid = engine.CreateObject("grid", box);
  grid->AddComponent<ui::Grid>();
  ButtonUnder(grid.get(), "00", "shown", ui::Rgba{});
  // Deactivates the button's whole object, while the button component itself is left enabled.
  ButtonUnder(grid.get(), "01", "hidden", ui::Rgba{})->Object().SetActive(false);
  auto dialogs = ui::UiInspector::VisibleDialogs(engine);
  ASSERT_EQ(dialogs.size(), 1u);
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].buttons[0].caption, "shown");
  // A caption is never promoted to the message, so the message stays empty; the visible button
  // alone is enough for the dialog to be listed.
  EXPECT_EQ(dialogs[0].message, "");
}

}  // namespace
