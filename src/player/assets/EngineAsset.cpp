/*
 * Maps an asset type to fixed text; the switch has no default, so a number outside the
 * enumerators, such as 0 or 9 after a cast, reaches the final return.
 */
#include "player/assets/EngineAsset.h"

namespace player {

const char* AssetTypeName(AssetType type) {
  switch (type) {
    case AssetType::TextAsset:
      return "TextAsset";
    case AssetType::Scene:
      return "Scene";
    case AssetType::ObjectTemplate:
      return "ObjectTemplate";
    case AssetType::Texture:
      return "Texture";
    case AssetType::Shader:
      return "Shader";
    case AssetType::Font:
      return "Font";
    case AssetType::Camera:
      return "Camera";
    case AssetType::Material:
      return "Material";
  }
  return "Unknown";
}

}  // namespace player
