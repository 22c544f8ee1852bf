/*
 * Keeps the scroll offset within the content's overflow whenever either the content height or the
 * offset changes.
 */
#include "ui/ScrollView.h"

#include <algorithm>

namespace ui {

float ScrollView::MaxOffset() const {
  // Content of 1000 in a view of 400 allows 600; shorter content allows 0.
  return std::max(0.0f, _contentHeight - viewHeight);
}

void ScrollView::SetContentHeight(float height) {
  _contentHeight = std::max(0.0f, height);
  _offset = std::clamp(_offset, 0.0f, MaxOffset());
}

void ScrollView::ScrollBy(float delta) {
  _offset = std::clamp(_offset + delta, 0.0f, MaxOffset());
}

bool ScrollView::IsInView(float top, float height) const {
  return top + height > _offset && top < _offset + viewHeight;
}

}  // namespace ui
