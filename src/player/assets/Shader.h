#pragma once
// A shader, known by its name ("Mobile/Diffuse"). The shader cache the script layer registers
// hands them out; the headless toolkit only records which one each material asks for.
// Main thread only.
#include <string>

#include "player/assets/EngineAsset.h"

namespace player {

class Shader final : public EngineAsset {
 public:
  explicit Shader(std::string name) : EngineAsset(std::move(name), AssetType::Shader) {}
};

}  // namespace player
