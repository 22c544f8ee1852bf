/*
 * Fetches an asset through the bridge and narrows it to a material, the cast turning any other
 * asset type into null.
 */
#include "effects/MaterialLoader.h"

#include "bridge/GlobalBridge.h"

namespace OrvelHot {

player::MaterialPtr LoadEffectMaterial(const std::string& fileName) {
  return std::dynamic_pointer_cast<player::Material>(
      GlobalBridge::ResManager_GetAsset(fileName, player::AssetType::Material));
}

}  // namespace OrvelHot
