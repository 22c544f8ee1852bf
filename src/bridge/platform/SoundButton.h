#pragma once
// A tag on a button's object: which click sound the script layer plays for it. No behaviour of
// its own. Main thread only.
#include "player/SceneComponent.h"

class SoundButton : public player::SceneComponent {
 public:
  int soundType = 0;
};
