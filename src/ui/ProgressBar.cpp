/*
 * Bounds the bar's value, testing NaN first because std::clamp cannot order it.
 */
#include "ui/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace ui {

void ProgressBar::SetValue(float value) {
  _value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

}  // namespace ui
