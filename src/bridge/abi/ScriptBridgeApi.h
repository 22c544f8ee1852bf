#pragma once
// The C++ side of the bridge's table for code images (ScriptBridgeAbi.h): it fills GlobalBridge's
// slots from an image's C callbacks, lends an image's bundle manager to base code and offers the
// base's textures, bundles, picture picking, quitting and URLs. Register() puts the table under
// "hybrid.bridge" for every image loaded afterwards; the desktop player calls it at start.
// Main thread only, like every slot.
#include "bridge/ScriptBridgeAbi.h"

namespace OrvelHot {

class ScriptBridgeApi {
 public:
  // The one table; it lives for the process.
  static const HybridBridgeApi& Table();
  static void Register();

  // The receiver object of pickImage's answers and its message.
  static constexpr const char* PICKER_OBJ = "ScriptBridgeImagePicker";
  static constexpr const char* PICKER_METHOD = "OnImagePicked";
};

}  // namespace OrvelHot
