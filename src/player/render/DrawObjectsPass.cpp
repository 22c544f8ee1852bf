/*
 * Each draw runs as one sequence: gather the renderers that pass the layer and queue filters, sort
 * them, then issue one draw for each matching material pass with the overrides laid over a copy of
 * that pass's state. The overrides set beforehand are only read while drawing, so a pass object
 * can run again with the same settings.
 */
#include "player/render/DrawObjectsPass.h"

#include <algorithm>

#include "player/SceneObject.h"
#include "player/render/Camera.h"
#include "player/render/Layers.h"
#include "player/render/MeshRenderer.h"
#include "player/render/RenderContext.h"

namespace player {

// A null pass is dropped here, so nothing pushed through this method needs a null check later.
void Renderer::EnqueuePass(RenderPass* pass) {
  if (pass) _queue.push_back(pass);
}

DrawObjectsPass::DrawObjectsPass(std::string name, int event, std::vector<std::string> shaderPassNames,
                                 RenderQueueRange range, int layerMask,
                                 DrawObjectsSettings::CameraSettings camera, bool builtIn)
    : _name(std::move(name)),
      _passNames(std::move(shaderPassNames)),
      _range(range),
      _layerMask(layerMask),
      _camera(camera),
      _builtIn(builtIn) {
  renderPassEvent = event;
  // An empty list would match no pass at all in Execute, hence the fallback.
  if (_passNames.empty()) _passNames = {"Forward", "Unlit"};
}

// Once set, both values replace those of each drawn pass; the two can't be overridden separately.
void DrawObjectsPass::SetDepthState(bool write, CompareFunction compare) {
  _depth = std::make_pair(write, compare);
}

// The reference keeps only its low eight bits, so 256 becomes 0. The state starts from defaults,
// so a second call leaves nothing of the first.
void DrawObjectsPass::SetStencilState(int reference, CompareFunction compare, StencilOp pass, StencilOp fail,
                                      StencilOp zFail) {
  StencilState s;
  s.enabled = true;
  s.reference = static_cast<std::uint8_t>(reference);
  s.compare = compare;
  s.pass = pass;
  s.fail = fail;
  s.depthFail = zFail;
  _stencil = s;
}

void DrawObjectsPass::Execute(RenderContext& context, const RenderingData& data) {
  Camera* camera = data.camera;
  if (!camera) return;
  // Saved before the override, since the restore at the end needs the matrices as they were on
  // entry.
  const Matrix4x4 savedView = context.View(), savedProjection = context.Projection();
  if (_camera.overrideCamera) {
    const PixelRect r = camera->GetPixelRect();
    const float aspect = r.height > 0 ? r.width / r.height : 1.0f;
    // The offset is negated because moving the camera by +offset moves what it sees by -offset.
    context.SetViewProjection(
        Matrix4x4::Translate({-_camera.offset.x, -_camera.offset.y, -_camera.offset.z}) * savedView,
        Matrix4x4::Perspective(_camera.cameraFieldOfView, aspect, camera->NearClipPlane(),
                               camera->FarClipPlane()));
  }
  // Read after the override, so the sort distances belong to the view that is really drawn.
  const Matrix4x4 view = context.View();

  struct Item {
    const MeshRenderer* renderer;
    int queue;
    float distance;
    Matrix4x4 matrix;
  };
  std::vector<Item> items;
  // Unsigned keeps bit 31 an ordinary bit. A layer must be in both masks: culling mask 6 and layer
  // mask 3 leave 2, which is layer 1 alone.
  const unsigned mask = static_cast<unsigned>(camera->CullingMask()) & static_cast<unsigned>(_layerMask);
  for (const MeshRenderer* r : MeshRenderer::Enabled()) {
    if (!r->GetMesh() || !r->SharedMaterial()) continue;
    if ((mask & static_cast<unsigned>(LayerMask::Bit(r->Object().Layer()))) == 0) continue;
    // The renderer's own material decides the queue, even when an override material is drawn.
    const int queue = r->SharedMaterial()->RenderQueue();
    if (queue < _range.lower || queue > _range.upper) continue;
    const Matrix4x4 m = r->Object().LocalToWorldMatrix();
    // The view looks down -z, so an object at view z = -5 gets distance 5. The object's origin is
    // measured, not its bounds.
    const Vector3 p = view.MultiplyPoint(m.Position());
    items.push_back({r, queue, -p.z, m});
  }
  // Chosen once for the whole range: Transparent() starts at 2501 and sorts back to front,
  // Opaque() at 0 and sorts front to back.
  const bool backToFront = _range.lower > 2500;
  // A stable sort keeps renderers with equal queue and distance in the order they were enabled, so
  // ties don't swap between frames.
  std::stable_sort(items.begin(), items.end(), [backToFront](const Item& a, const Item& b) {
    if (a.queue != b.queue) return a.queue < b.queue;
    return backToFront ? a.distance > b.distance : a.distance < b.distance;
  });

  for (const Item& item : items) {
    const Material& own = *item.renderer->SharedMaterial();
    for (int p = 0; p < own.PassCount(); ++p) {
      std::string mode = own.Pass(p).Tag("LightMode");
      if (mode.empty()) mode = "Forward";
      if (std::find(_passNames.begin(), _passNames.end(), mode) == _passNames.end()) continue;
      // The tag test above looked at the renderer's own pass; an override's tags play no part.
      const Material& material = _overrideMaterial ? *_overrideMaterial : own;
      const int passIndex = _overrideMaterial ? _overridePass : p;
      // Pass() throws on a bad index, so an override index outside the material skips the draw
      // instead.
      if (passIndex < 0 || passIndex >= material.PassCount()) continue;
      // A copy, so that the overrides below don't change the shader shared by other materials.
      RenderState state = material.Pass(passIndex).state;
      if (_depth) {
        state.zWrite = _depth->first;
        state.zTest = _depth->second;
      }
      if (_stencil) state.stencil = *_stencil;
      context.DrawMesh(*item.renderer->GetMesh(), 0, item.matrix, material, passIndex, state);
      if (_overrideMaterial) break;  // one override draw per renderer
    }
  }
  // With restoreCamera off, the overridden matrices stay in the context after this pass.
  if (_camera.overrideCamera && _camera.restoreCamera) context.SetViewProjection(savedView, savedProjection);
}

}  // namespace player
