/*
 * Lays out children in two steps: OrderedChildren() filters and sorts them, then Reposition()
 * turns each index into a cell.
 */
#include "ui/Grid.h"

#include <algorithm>

#include "player/SceneObject.h"

namespace ui {

std::vector<player::SceneObject*> Grid::OrderedChildren() const {
  std::vector<player::SceneObject*> out;
  for (const auto& child : Object().Children())
    if (!child->IsDestroyed() && child->ActiveSelf()) out.push_back(child.get());
  // Names compare as text, so "10" comes before "2"; equal names keep their child order.
  std::stable_sort(out.begin(), out.end(), [](const player::SceneObject* a, const player::SceneObject* b) {
    return a->Name() < b->Name();
  });
  return out;
}

void Grid::Reposition() {
  auto children = OrderedChildren();
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::size_t column = i, row = 0;
    if (maxPerLine > 0) {
      // With maxPerLine 3, index 4 gets column 1, row 1: x 200, y -100 at the default cell size.
      column = i % static_cast<std::size_t>(maxPerLine);
      row = i / static_cast<std::size_t>(maxPerLine);
    }
    player::Vector3 p = children[i]->LocalPosition();
    p.x = static_cast<float>(column) * cellWidth;
    p.y = -static_cast<float>(row) * cellHeight;
    children[i]->SetLocalPosition(p);
  }
}

}  // namespace ui
