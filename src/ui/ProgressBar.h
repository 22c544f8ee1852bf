#pragma once
// A progress bar showing a value from 0 (empty) to 1 (full). Main thread only.
#include "player/SceneComponent.h"

namespace ui {

class ProgressBar : public player::SceneComponent {
 public:
  float Value() const { return _value; }
  // Values outside 0..1 are clamped; a value that is not a number shows an empty bar.
  void SetValue(float value);

 private:
  float _value = 0;
};

}  // namespace ui
