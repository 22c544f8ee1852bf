// The grid orders its children by name and places them in cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "ui/Grid.h"

namespace {

// Creates named children under one grid object and checks the order the grid gives them and the
// local positions that Reposition sets. Children are mostly created out of name order, so a grid
// that used creation order would fail.
struct GridTest : ::testing::Test {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  std::shared_ptr<player::SceneObject> gridObject = engine.CreateObject("grid");
  ui::Grid* grid = gridObject->AddComponent<ui::Grid>();

  player::SceneObject* Child(const std::string& name) {
    return engine.CreateObject(name, gridObject.get()).get();
  }
  std::vector<std::string> OrderedNames() const {
    std::vector<std::string> names;
    for (auto* child : grid->OrderedChildren()) names.push_back(child->Name());
    return names;
  }
};

TEST_F(GridTest, OrdersByNameOrdinallyAndSkipsInactiveChildren) {
  for (const char* name : {"b", "10", "02", "a", "01", "B"}) Child(name);
  // "00" would sort first, so its absence shows that the inactive child was skipped.
  Child("00")->SetActive(false);
  // Ordinal order compares character codes: digits come before capitals and capitals before small
  // letters, hence "B" ahead of "a".
  EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"01", "02", "10", "B", "a", "b"}));
}

TEST_F(GridTest, RepositionPlacesChildrenInCellsInNameOrder) {
  grid->cellWidth = 100;
  grid->cellHeight = 40;
  auto* c2 = Child("02");
  auto* c0 = Child("00");
  auto* c1 = Child("01");
  c0->SetLocalPosition({7, 7, 3});  // z is not the grid's to change
  grid->Reposition();
  EXPECT_EQ(c0->LocalPosition(), (player::Vector3{0, 0, 3}));
  EXPECT_EQ(c1->LocalPosition(), (player::Vector3{100, 0, 0}));
  EXPECT_EQ(c2->LocalPosition(), (player::Vector3{200, 0, 0}));

  grid->maxPerLine = 2;
  grid->Reposition();
  EXPECT_EQ(c1->LocalPosition(), (player::Vector3{100, 0, 0}));
  EXPECT_EQ(c2->LocalPosition(), (player::Vector3{0, -40, 0}));
}

TEST_F(GridTest, DestroyedChildTakesNoCell) {
  grid->cellWidth = 50;
  auto* c0 = Child("00");
  Child("01");
  auto* c2 = Child("02");
  engine.Destroy(c0);
  engine.RunFrame();
  grid->Reposition();
  EXPECT_EQ(OrderedNames(), (std::vector<std::string>{"01", "02"}));
  // With "00" gone, "02" is second rather than third: x is 1 * 50, not 100.
  EXPECT_EQ(c2->LocalPosition().x, 50);
}

}  // namespace
