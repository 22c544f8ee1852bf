/*
 * Carries out recorded commands against one set of shared state: the active target, the view and
 * projection, the global shader values and the open markers. ExecuteCommandBuffer sends each
 * command through std::visit to its RunOne overload, and what one command sets is what later draws
 * and blits read. A target therefore has to be bound before a clear or a mesh draw, and a
 * temporary has to be obtained before a command refers to it by name.
 */
#include "player/render/RenderContext.h"

#include <stdexcept>

#include "player/EngineLog.h"
#include "player/render/Camera.h"

namespace player {

RenderContext::RenderContext(unsigned threads) : _workers(threads) {}

// A texture held by the id wins over its name; the name is looked up only among the temporaries,
// so global texture names are not found here.
TexturePtr RenderContext::Resolve(const RenderTargetId& id) const {
  if (id.texture) return id.texture;
  TexturePtr found = _temporaries.Find(id.name);
  if (!found) throw std::runtime_error("no render target named \"" + id.name + "\" is bound");
  return found;
}

void RenderContext::BeginCamera(Camera* camera, const Viewport& viewport, CameraRecord* record) {
  _camera = camera;
  _viewport = viewport;
  _record = record;
  _markers.clear();
}

// The active target, viewport, matrices and globals keep their last values; only the camera, its
// record and the markers are dropped.
void RenderContext::EndCamera() {
  _camera = nullptr;
  _record = nullptr;
  _markers.clear();
}

void RenderContext::NoteList(const std::string& name, const std::vector<Command>& commands) {
  if (_record) _record->lists.push_back({name, commands});
}

// The list is noted before it runs, so the trace shows it whole even when a command throws half
// way.
void RenderContext::ExecuteCommandBuffer(const CommandBuffer& list) {
  NoteList(list.Name(), list.Commands());
  for (const Command& command : list.Commands()) Run(command);
}

void RenderContext::DrawMesh(const Mesh& mesh, int subMesh, const Matrix4x4& matrix, const Material& material,
                             int pass, const std::optional<RenderState>& state) {
  if (!_active) throw std::runtime_error("no active render target to draw into");
  const ShaderPass& sp = material.Pass(pass);
  if (!sp.fragment)
    throw std::runtime_error("material " + material.Name() + " pass " + std::to_string(pass) +
                             " has no fragment kernel");
  // The target kind is told by name: the pipeline creates its own target as "Screen", and the two
  // strings must stay equal.
  const Matrix4x4 deviceProjection = GetDeviceProjectionMatrix(_projection, _active->Name() != "Screen");
  PropertyBlock draw;
  draw.SetMatrix("_ObjectToWorld", matrix);
  draw.SetMatrix("_WorldToView", _view);
  draw.SetMatrix("_Projection", deviceProjection);
  draw.SetMatrix("_ViewProjection", deviceProjection * _view);
  // The eye comes from the current view matrix, not from the camera, so a SetViewProjection
  // command moves it for the draws that follow.
  const Matrix4x4 cameraToWorld = _view.Inverse();
  const Vector3 eye = cameraToWorld.Position();
  draw.SetVector("_WorldSpaceCameraPos", {eye.x, eye.y, eye.z, 1});
  // The inputs hold the address of the local block, so kernels built from them must not be kept
  // beyond this call.
  const ShaderInputs inputs(&draw, &material.Properties(), &_globals);
  RasterDraw rd;
  rd.mesh = &mesh;
  rd.subMesh = subMesh;
  rd.vertex = (sp.vertex ? sp.vertex : StandardVertexStage())(inputs);
  rd.varyings = sp.varyings;
  rd.uvVarying = sp.uvVarying;
  rd.fragment = sp.fragment(inputs);
  rd.state = state ? *state : sp.state;
  Rasteriser::Draw(*_active, _viewport, rd, _workers);
}

void RenderContext::Run(const Command& command) {
  std::visit([this](const auto& c) { RunOne(c); }, command);
}

void RenderContext::RunOne(const cmd::GetTemporary& c) {
  _temporaries.Get(c.name, c.desc);
}
void RenderContext::RunOne(const cmd::ReleaseTemporary& c) {
  _temporaries.Release(c.name);
}
void RenderContext::RunOne(const cmd::SetRenderTarget& c) {
  // Resolve throws before the assignment, so a failed lookup leaves the previous target active.
  _active = Resolve(c.target);
}
void RenderContext::RunOne(const cmd::ClearRenderTarget& c) {
  if (!_active) throw std::runtime_error("no active render target to clear");
  if (c.clearColor) _active->Fill(c.colour);
  if (c.clearDepth) _active->ClearDepthStencil(c.depth, 0);
}
void RenderContext::RunOne(const cmd::Blit& c) {
  TexturePtr source = Resolve(c.source);
  TexturePtr dest = Resolve(c.dest);
  if (!c.material) {
    Rasteriser::Copy(*source, *dest, _workers);
  } else {
    // A kernel may read around its pixel: reading the target it writes would see its own output.
    if (source == dest) {
      // Only the colour pixels are carried over. Pointers are compared above, so a texture and a
      // temporary name that lead to the same target are caught too.
      auto copy = std::make_shared<RenderTexture>(source->Name(), source->Descriptor());
      copy->Pixels() = source->Pixels();
      source = copy;
    }
    const ShaderPass& pass = c.material->Pass(c.pass);
    if (!pass.fragment)
      throw std::runtime_error("material " + c.material->Name() + " pass " + std::to_string(c.pass) +
                               " has no fragment kernel");
    PropertyBlock draw;
    draw.SetTexture("_MainTex", source);
    draw.SetVector("_MainTex_TexelSize", source->TexelSize());
    // Material values come from the command itself, whereas DrawMesh reads the material's
    // properties at the time of the draw.
    const ShaderInputs inputs(&draw, &c.values, &_globals);
    Rasteriser::Blit(*dest, pass.fragment(inputs), pass.state, _workers);
  }
  // The destination becomes the active target, so a draw straight after a blit lands in it.
  _active = dest;
}
void RenderContext::RunOne(const cmd::SetGlobalTexture& c) {
  // The name is resolved when the command runs; rebinding that name later does not change this
  // global.
  _globals.SetTexture(c.name, Resolve(c.target));
}
void RenderContext::RunOne(const cmd::SetGlobalFloat& c) {
  _globals.SetFloat(c.name, c.value);
}
void RenderContext::RunOne(const cmd::SetGlobalVector& c) {
  _globals.SetVector(c.name, c.value);
}
void RenderContext::RunOne(const cmd::SetGlobalMatrix& c) {
  _globals.SetMatrix(c.name, c.value);
}
void RenderContext::RunOne(const cmd::SetViewProjection& c) {
  SetViewProjection(c.view, c.projection);
}
void RenderContext::RunOne(const cmd::DrawMesh& c) {
  DrawMesh(*c.mesh, c.subMesh, c.matrix, *c.material, c.pass);
}
void RenderContext::RunOne(const cmd::DrawRenderer& c) {
  DrawMesh(*c.mesh, c.subMesh, c.matrix, *c.material, c.pass);
}
void RenderContext::RunOne(const cmd::BeginSample& c) {
  _markers.push_back(c.name);
}
void RenderContext::RunOne(const cmd::EndSample& c) {
  // Markers close strictly in reverse: after opening A then B, closing A throws and leaves both
  // open, while closing B then A empties the list.
  if (_markers.empty() || _markers.back() != c.name)
    throw std::runtime_error("profiling marker \"" + c.name +
                             "\" closed without being the innermost open one");
  _markers.pop_back();
}

}  // namespace player
