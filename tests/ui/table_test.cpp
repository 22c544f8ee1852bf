// The table stacks its active rows in child order and tells its scroll view their height; the
// scroll view keeps its offset within the content; the inspector reads a dialog's lines in
// layout order, one per table row.
#include <gtest/gtest.h>

#include "player/Engine.h"
#include "player/SceneObject.h"
#include "support/TestEngine.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/ScrollView.h"
#include "ui/Table.h"
#include "ui/UiInspector.h"

namespace {

ui::Label* AddLabel(player::SceneObject& parent, const std::string& name, const std::string& text) {
  auto object = parent.GetEngine().CreateObject(name, &parent);
  auto* label = object->AddComponent<ui::Label>();
  label->SetText(text);
  return label;
}

TEST(TableTest, StacksActiveRowsInChildOrderAndSizesTheScrollView) {
  testsupport::TestEngine test;
  auto root = test.Engine().CreateObject("Scroll");
  auto* scroll = root->AddComponent<ui::ScrollView>();
  scroll->viewHeight = 50;
  auto tableObject = test.Engine().CreateObject("Table", root.get());
  auto* table = tableObject->AddComponent<ui::Table>();
  table->rowHeight = 20;
  table->spacing = 5;
  table->scrollView = scroll;
  // Names out of order: the table keeps child order (a grid would sort by name).
  std::vector<std::shared_ptr<player::SceneObject>> rows;
  for (const char* name : {"b", "a", "hidden", "c"})
    rows.push_back(test.Engine().CreateObject(name, tableObject.get()));
  rows[2]->SetActive(false);
  rows[3]->SetLocalPosition({7, 99, 0});

  EXPECT_FLOAT_EQ(table->Reposition(), 70);  // three rows of 20 and two gaps of 5
  EXPECT_EQ(table->OrderedChildren(),
            (std::vector<player::SceneObject*>{rows[0].get(), rows[1].get(), rows[3].get()}));
  EXPECT_EQ(rows[1]->LocalPosition().y, -25);
  EXPECT_EQ(rows[3]->LocalPosition(), (player::Vector3{7, -50, 0}));  // x kept
  EXPECT_FLOAT_EQ(scroll->ContentHeight(), 70);

  scroll->ScrollBy(100);
  EXPECT_FLOAT_EQ(scroll->Offset(), 20);  // at most the overflow
  EXPECT_TRUE(scroll->IsInView(50, 20));
  EXPECT_FALSE(scroll->IsInView(0, 20));
  scroll->ScrollBy(-100);
  EXPECT_FLOAT_EQ(scroll->Offset(), 0);
  scroll->ScrollBy(20);
  rows[3]->SetActive(false);
  table->Reposition();  // the content shrank below the view: back to the top
  EXPECT_FLOAT_EQ(scroll->Offset(), 0);
  EXPECT_FLOAT_EQ(table->Reposition(), 45);
}

TEST(TableTest, TheInspectorReadsOneLinePerRowInLayoutOrder) {
  testsupport::TestEngine test;
  auto dialog = test.Engine().CreateObject("Dialog");
  dialog->AddComponent<ui::Panel>();
  AddLabel(*dialog, "Tip", "[CC3A35]Testing ... [-]");
  auto tableObject = test.Engine().CreateObject("Table", dialog.get());
  tableObject->AddComponent<ui::Table>();
  auto title = test.Engine().CreateObject("z-title", tableObject.get());
  AddLabel(*title, "Title", "Net SSO Test");
  auto row = test.Engine().CreateObject("a-row", tableObject.get());
  AddLabel(*row, "Name", "[7F786C]ABC0[-]");
  AddLabel(*row, "State", "[80CC3D]Success[-]");
  auto spacer = test.Engine().CreateObject("spacer", tableObject.get());
  AddLabel(*spacer, "Name", "[7F786C][-]");  // no text: no line
  auto hidden = test.Engine().CreateObject("hidden", tableObject.get());
  AddLabel(*hidden, "Name", "not shown");
  hidden->SetActive(false);
  auto button = test.Engine().CreateObject("Start", dialog.get());
  button->AddComponent<ui::Button>();
  AddLabel(*button, "Caption", "Start");  // a caption, not a line

  const auto dialogs = ui::UiInspector::VisibleDialogs(test.Engine());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, "Testing ... ");
  EXPECT_EQ(dialogs[0].lines, (std::vector<std::string>{"Testing ... ", "Net SSO Test", "ABC0  Success"}));
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].buttons[0].caption, "Start");
}

}  // namespace
