/*
 * Keeps the list of enabled renderers that draw passes walk; enabling appends, disabling erases.
 */
#include "player/render/MeshRenderer.h"

#include <algorithm>

namespace player {

namespace {
std::vector<MeshRenderer*>& EnabledList() {
  static std::vector<MeshRenderer*> list;
  return list;
}
}  // namespace

MeshRenderer::~MeshRenderer() {
  // Keeps a destroyed renderer from leaving a dangling pointer in the list; erasing one already
  // removed does nothing.
  std::erase(EnabledList(), this);
}

const std::vector<MeshRenderer*>& MeshRenderer::Enabled() {
  return EnabledList();
}

void MeshRenderer::OnEnable() {
  EnabledList().push_back(this);
}

void MeshRenderer::OnDisable() {
  std::erase(EnabledList(), this);
}

}  // namespace player
