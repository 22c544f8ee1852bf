#pragma once
// The toolkit's draw step: for every active label and sprite below a root, in scene order, asks
// the bridge's shader cache for its material's shader (with no fallback) and keeps the answer in
// the material. A lookup that throws is logged and the step goes on with the next material.
// Main thread only.
#include <cstddef>

namespace player {
class SceneObject;
}

namespace ui {

class DrawStep {
 public:
  // Returns how many materials were asked for.
  static std::size_t Run(player::SceneObject& root);
};

}  // namespace ui
