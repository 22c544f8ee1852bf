/*
 * Stacks active children downwards by a running offset and passes the total height to the scroll
 * view.
 */
#include "ui/Table.h"

#include "player/SceneObject.h"
#include "ui/ScrollView.h"

namespace ui {

std::vector<player::SceneObject*> Table::OrderedChildren() const {
  std::vector<player::SceneObject*> out;
  for (const auto& child : Object().Children())
    if (!child->IsDestroyed() && child->ActiveSelf()) out.push_back(child.get());
  return out;
}

float Table::Reposition() {
  float y = 0;
  for (player::SceneObject* child : OrderedChildren()) {
    player::Vector3 p = child->LocalPosition();
    p.y = -y;
    child->SetLocalPosition(p);
    y += rowHeight + spacing;
  }
  // The last row's trailing spacing is dropped: three rows of 40 with spacing 10 reach 150 and
  // give 140.
  const float height = y > 0 ? y - spacing : 0;
  if (scrollView) scrollView->SetContentHeight(height);
  return height;
}

}  // namespace ui
