#pragma once
// Draws a mesh with one shared material at its scene object's world matrix, when the object is
// active, the component enabled and the camera's culling mask holds the object's layer. Main
// thread only.
#include <vector>

#include "player/SceneComponent.h"
#include "player/render/Material.h"
#include "player/render/Mesh.h"

namespace player {

class MeshRenderer : public SceneComponent {
 public:
  MeshRenderer(MeshPtr mesh, MaterialPtr material)
      : _mesh(std::move(mesh)), _sharedMaterial(std::move(material)) {}
  ~MeshRenderer() override;

  const MeshPtr& GetMesh() const { return _mesh; }
  void SetMesh(MeshPtr mesh) { _mesh = std::move(mesh); }
  const MaterialPtr& SharedMaterial() const { return _sharedMaterial; }
  void SetSharedMaterial(MaterialPtr material) { _sharedMaterial = std::move(material); }

  // Every renderer that is drawn now (enabled on an active object), in the order they were enabled.
  static const std::vector<MeshRenderer*>& Enabled();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  MeshPtr _mesh;
  MaterialPtr _sharedMaterial;
};

}  // namespace player
