#pragma once
// A grid lays out the children of its object in cells, ordered by name (ordinal comparison), so
// children named "00", "01", ... appear in that order. Cells run left to right; with
// maxPerLine > 0 a new row starts below after that many. Inactive and destroyed children take
// no cell. Main thread only.
#include <vector>

#include "player/SceneComponent.h"

namespace player {
class SceneObject;
}

namespace ui {

class Grid : public player::SceneComponent {
 public:
  float cellWidth = 200;
  float cellHeight = 100;
  int maxPerLine = 0;  // 0: one row

  // The children that take a cell, in layout order. The pointers are valid until a child is
  // torn down (end of the frame it is destroyed in).
  std::vector<player::SceneObject*> OrderedChildren() const;
  // Sorts the children by name and places each at its cell's local position.
  void Reposition();
};

}  // namespace ui
