#pragma once
// A pass that draws one full-screen triangle with its material before opaque geometry, inside a
// profiling marker: view and projection are set to identity for the draw and restored to the
// camera's afterwards, and the marker is closed, on every path. Subclasses say which material.
// Main thread only.
#include <string>

#include "player/render/Material.h"
#include "player/render/Mesh.h"
#include "player/render/RenderPass.h"

namespace OrvelHot {

class ScreenMesh_RenderPass : public player::RenderPass {
 public:
  // Three vertices (-1, -1, 0), (-1, 3, 0), (3, -1, 0) in clip space, one triangle 0, 1, 2: it
  // covers the square from (-1, -1) to (1, 1). Made on first use and kept.
  static const player::MeshPtr& FullscreenTriangle();

  std::string m_ProfilerTag;
  player::MaterialPtr material;

  std::string Name() const override { return m_ProfilerTag; }
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;

 protected:
  explicit ScreenMesh_RenderPass(std::string profilerTag) : m_ProfilerTag(std::move(profilerTag)) {}
  // Loads `material` when it is empty.
  virtual void LoadMaterial() = 0;
};

// Draws "mat_screenCleanAlpha.mat" (which sets the image's alpha) before opaque geometry.
class CleanAlpha_RenderPass : public ScreenMesh_RenderPass {
 public:
  CleanAlpha_RenderPass();

 protected:
  void LoadMaterial() override;
};

}  // namespace OrvelHot
