#pragma once
// The one base of every asset the engine hands out by name and type: what a bundle holds (text
// assets, scenes, object templates) and what the engine makes or loads itself (textures,
// shaders, fonts, cameras, materials). `AssetType` is the type asked for in GetAsset(name, type);
// the bundle kinds keep the numbers they have in the bundle file. Assets are shared: whoever
// holds one keeps it alive. Main thread only.
#include <cstdint>
#include <string>
#include <utility>

namespace player {

enum class AssetType : std::uint8_t {
  TextAsset = 1,
  Scene = 2,
  ObjectTemplate = 3,
  Texture = 4,
  Shader = 5,
  Font = 6,
  Camera = 7,
  Material = 8,
};

// "TextAsset", "Scene", ... as the type is named above; "Unknown" for any other number.
const char* AssetTypeName(AssetType type);

class EngineAsset {
 public:
  virtual ~EngineAsset() = default;
  EngineAsset(const EngineAsset&) = delete;
  EngineAsset& operator=(const EngineAsset&) = delete;

  const std::string& Name() const { return _name; }
  AssetType Type() const { return _type; }

 protected:
  EngineAsset(std::string name, AssetType type) : _name(std::move(name)), _type(type) {}

 private:
  std::string _name;
  AssetType _type;
};

}  // namespace player
