#pragma once
// A table stacks the active children of its object from the top down, in child order: each takes
// `rowHeight` plus its spacing, so rows added later appear below the earlier ones. Inactive and
// destroyed children take no row. Reposition() places them (the owner calls it after changing
// rows) and reports the height the rows take to a scroll view set as `scrollView`.
// Main thread only.
#include <vector>

#include "player/SceneComponent.h"

namespace player {
class SceneObject;
}

namespace ui {

class ScrollView;

class Table : public player::SceneComponent {
 public:
  float rowHeight = 40;
  float spacing = 0;
  ScrollView* scrollView = nullptr;

  // The children that take a row, in layout order; valid until a child is torn down.
  std::vector<player::SceneObject*> OrderedChildren() const;
  // Places each row at its local position (x kept, y downwards from 0) and returns the height
  // the rows take.
  float Reposition();
};

}  // namespace ui
