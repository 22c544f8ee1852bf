#pragma once
// A font for labels, known by its name. A bitmap font is drawn from a sprite atlas; a dynamic
// font is rendered from outlines. A label without a bitmap font takes the resource manager's
// preferred font. Main thread only.
#include <string>

#include "player/assets/EngineAsset.h"

namespace player {

class Font final : public EngineAsset {
 public:
  explicit Font(std::string name, bool bitmap = false)
      : EngineAsset(std::move(name), AssetType::Font), _bitmap(bitmap) {}
  bool IsBitmap() const { return _bitmap; }

 private:
  bool _bitmap;
};

}  // namespace player
