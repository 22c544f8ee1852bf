#pragma once
// Named layers: each scene object sits on one of 32 layers (0..31); cameras cull by a mask of
// layer bits. The project's layer names (index <-> name) are set at start-up; 0 is "Default".
// Main thread only.
#include <string>
#include <vector>

namespace player {

class LayerMask {
 public:
  // The layer with this name, or -1.
  static int NameToLayer(const std::string& name);
  // The name of layer 0..31 ("" when unnamed or out of range).
  static std::string LayerToName(int layer);
  // The bits of the named layers; unknown names add nothing.
  static int GetMask(const std::vector<std::string>& names);
  // The bit of a layer, 0 for one outside 0..31.
  static int Bit(int layer) { return layer >= 0 && layer < 32 ? static_cast<int>(1u << layer) : 0; }
  // Names a layer (project settings); an empty name unnames it.
  static void SetLayerName(int layer, const std::string& name);
  static constexpr int kEverything = -1;
};

}  // namespace player
