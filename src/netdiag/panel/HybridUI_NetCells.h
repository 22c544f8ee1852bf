#pragma once
// The cells of the diagnosis panel's list: a title per test, a row per tested address, and the
// spacer after a test's rows (a row cell with empty texts). Each is a scene component on its cell
// object, made from the panel's cell templates. Main thread only.
#include <memory>
#include <string>

#include "player/SceneComponent.h"

namespace ui {
class Label;
}

namespace OrvelHybrid {

class HybridUI_NetCellBase : public player::SceneComponent {
 public:
  // Spacing values the panel sets; nothing reads them back.
  int ExtraHeight1 = 0;
  int ExtraHeight2 = 0;
  // Moves the cell to the vertical position `height` (x kept, depth 0).
  void UpdateHeight(float height);
  void SetActive(bool show);
};

class HybridUI_NetTitleItem : public HybridUI_NetCellBase {
 public:
  ui::Label* labelTitle = nullptr;
  // In the Title colour.
  void SetTitle(const std::string& title);
};

class HybridUI_NetInfoItem : public HybridUI_NetCellBase {
 public:
  ui::Label* lblName = nullptr;
  ui::Label* lblState = nullptr;
  // In the Cell colour.
  void SetTestName(const std::string& name);
  // As given (the row's state text carries its own colour).
  void SetTestState(const std::string& text);
};

// A cell the panel holds: valid while its object lives.
template <class T>
struct CellRef {
  std::weak_ptr<player::SceneObject> object;
  T* cell = nullptr;
  T* Get() const;
};

}  // namespace OrvelHybrid

#include "player/SceneObject.h"

namespace OrvelHybrid {

template <class T>
T* CellRef<T>::Get() const {
  auto alive = object.lock();
  return alive && !alive->IsDestroyed() ? cell : nullptr;
}

}  // namespace OrvelHybrid
