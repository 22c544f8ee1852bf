#pragma once
// A scroll view shows `viewHeight` of a taller content: the content is moved up by the scroll
// offset, which stays between 0 (the top) and the content's overflow. Its content reports its
// height (a Table does on Reposition). Headless: it keeps the offset a drag or a wheel would set.
// Main thread only.
#include "player/SceneComponent.h"

namespace ui {

class ScrollView : public player::SceneComponent {
 public:
  float viewHeight = 400;

  float ContentHeight() const { return _contentHeight; }
  // Clamps the offset to the new content.
  void SetContentHeight(float height);
  float Offset() const { return _offset; }
  // Moves the content by `delta` (positive scrolls down), within bounds.
  void ScrollBy(float delta);
  // Back to the top.
  void ResetPosition() { _offset = 0; }
  // Whether a content row from `top` down to `top + height` (content coordinates, downwards)
  // is at least partly in view.
  bool IsInView(float top, float height) const;

 private:
  float MaxOffset() const;
  float _contentHeight = 0;
  float _offset = 0;
};

}  // namespace ui
