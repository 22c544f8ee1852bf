#pragma once
// A camera as an asset: what the camera manager stacks. For now only its depth (the order in
// which cameras draw, lower first). Main thread only.
#include <string>

#include "player/assets/EngineAsset.h"

namespace player {

class Camera : public EngineAsset {
 public:
  explicit Camera(std::string name, float depth = 0)
      : EngineAsset(std::move(name), AssetType::Camera), _depth(depth) {}
  float Depth() const { return _depth; }
  void SetDepth(float depth) { _depth = depth; }

 private:
  float _depth;
};

}  // namespace player
