#pragma once
// Loads an effect's material by file name from the script layer's resource manager (through the
// bridge). Null when the manager is missing, has no such asset or it is not a material. Main
// thread only.
#include <string>

#include "player/render/Material.h"

namespace OrvelHot {

player::MaterialPtr LoadEffectMaterial(const std::string& fileName);

}  // namespace OrvelHot
