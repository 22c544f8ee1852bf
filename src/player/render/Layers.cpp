/*
 * Keeps the 32 layer names in one process-wide table that lookups, mask building and renaming all
 * go through.
 */
#include "player/render/Layers.h"

#include <array>
#include <stdexcept>

namespace player {

namespace {
// Built on first use. Slots not named here, such as 3, start empty.
std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = [] {
    std::array<std::string, 32> n;
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
  }();
  return names;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
  // Without this check an empty name would match the first unnamed slot.
  if (name.empty()) return -1;
  const auto& names = Names();
  // With duplicate names the lowest layer wins.
  for (int i = 0; i < 32; ++i)
    if (names[static_cast<std::size_t>(i)] == name) return i;
  return -1;
}

std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer >= 32) return "";
  return Names()[static_cast<std::size_t>(layer)];
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
  unsigned mask = 0;
  // An unknown name gives -1, whose bit is 0. "Default" and "UI" give 1 | 32 = 33.
  for (const auto& name : names) mask |= static_cast<unsigned>(Bit(NameToLayer(name)));
  return static_cast<int>(mask);
}

void LayerMask::SetLayerName(int layer, const std::string& name) {
  if (layer < 0 || layer >= 32) throw std::out_of_range("layer " + std::to_string(layer));
  Names()[static_cast<std::size_t>(layer)] = name;
}

}  // namespace player
