#pragma once
// The material a widget draws with: its shader's name, the shader the draw step found for it
// (through the bridge's shader cache) and its textures by property name ("_MainTex2").
// Headless: it records what would be bound. Main thread only.
#include <map>
#include <memory>
#include <string>

namespace player {
class Shader;
class Texture;
}  // namespace player

namespace ui {

struct UiMaterial {
  std::string shaderName;
  std::shared_ptr<player::Shader> shader;
  std::map<std::string, std::shared_ptr<player::Texture>> textures;
};

}  // namespace ui
