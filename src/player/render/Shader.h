#pragma once
// A shader, known by its name ("Mobile/Diffuse"): its passes (tags, render state, vertex and
// fragment kernels; see player/render/ShaderPass.h) and its render queue. The shader cache the
// script layer registers hands them out; the headless toolkit only records which one each
// material asks for. Main thread only.
#include <string>
#include <vector>

#include "player/assets/EngineAsset.h"
#include "player/render/ShaderPass.h"

namespace player {

class Shader final : public EngineAsset {
 public:
  explicit Shader(std::string name, std::vector<ShaderPass> shaderPasses = {}, int queue = 2000)
      : EngineAsset(std::move(name), AssetType::Shader),
        passes(std::move(shaderPasses)),
        renderQueue(queue) {}

  std::vector<ShaderPass> passes;
  int renderQueue;  // 2000 geometry; above 2500 transparent
};

}  // namespace player
