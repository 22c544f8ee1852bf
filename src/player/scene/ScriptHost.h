#pragma once
// A marker component: the object that carries it is where the script layer attaches its
// behaviour once it runs. Scene descriptions name it "ScriptHost". Main thread only.
#include <string>

#include "player/SceneComponent.h"

namespace player {

class ScriptHost final : public SceneComponent {
 public:
  ScriptHost() = default;
};

}  // namespace player
