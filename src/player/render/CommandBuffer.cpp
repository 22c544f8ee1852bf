/*
 * Records drawing commands after checking their arguments, words them as single trace lines, and
 * recycles the lists that hold them. Recording draws nothing: the methods here check first and
 * append last, so a rejected call leaves the list unchanged. State that may change before the list
 * runs, such as a renderer's matrix, is copied at recording, while meshes and materials are held
 * by pointer. A list goes from the pool to its user and back through Release, which empties it for
 * the next one.
 */
#include "player/render/CommandBuffer.h"

#include <cstdio>
#include <stdexcept>

#include "player/SceneObject.h"
#include "player/render/MeshRenderer.h"

namespace player {

namespace {

// %g keeps six significant digits and drops trailing zeros, so 1.0f prints as "1" and 0.1f as
// "0.1".
std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

std::string Vec(Vector4 v) {
  return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ", " + Num(v.w) + ")";
}

std::string Size(const RenderTextureDescriptor& d) {
  return std::to_string(d.width) + "x" + std::to_string(d.height) + (d.depthBufferBits ? " depth" : "") +
         (d.filter == FilterMode::Bilinear ? " bilinear" : " point");
}

// Fails at the recording call rather than when the list runs. The material is tested first because
// the range test reads it; with two passes, 0 and 1 are accepted.
void CheckPass(const MaterialPtr& material, int pass, const char* what) {
  if (!material) throw std::invalid_argument(std::string(what) + ": no material");
  if (pass < 0 || pass >= material->PassCount())
    throw std::invalid_argument(std::string(what) + ": material " + material->Name() + " has no pass " +
                                std::to_string(pass));
}

// std::visit needs an overload for every alternative of Command, so a new command type does not
// compile until it is given one here.
struct Describer {
  std::string operator()(const cmd::GetTemporary& c) const {
    return "GetTemporary " + c.name + " " + Size(c.desc);
  }
  std::string operator()(const cmd::ReleaseTemporary& c) const { return "ReleaseTemporary " + c.name; }
  std::string operator()(const cmd::SetRenderTarget& c) const { return "SetRenderTarget " + c.target.name; }
  std::string operator()(const cmd::ClearRenderTarget& c) const {
    return std::string("ClearRenderTarget") + (c.clearColor ? " colour " + Vec(c.colour) : "") +
           (c.clearDepth ? " depth " + Num(c.depth) : "");
  }
  std::string operator()(const cmd::Blit& c) const {
    std::string text = "Blit " + c.source.name + " -> " + c.dest.name;
    if (!c.material) return text + " (copy)";
    text += " through " + c.material->Name() + " pass " + std::to_string(c.pass);
    // Each value is added with a leading space and substr(1) drops the first: floats a=1 and b=2
    // build " a=1 b=2", shown as "[a=1 b=2]". They come from the recorded copy, not from the
    // material as it is now.
    std::string values;
    for (const auto& [name, v] : c.values.Floats()) values += " " + name + "=" + Num(v);
    for (const auto& [name, v] : c.values.Vectors()) values += " " + name + "=" + Vec(v);
    return values.empty() ? text : text + " [" + values.substr(1) + "]";
  }
  std::string operator()(const cmd::SetGlobalTexture& c) const {
    return "SetGlobalTexture " + c.name + " = " + c.target.name;
  }
  std::string operator()(const cmd::SetGlobalFloat& c) const {
    return "SetGlobalFloat " + c.name + " = " + Num(c.value);
  }
  std::string operator()(const cmd::SetGlobalVector& c) const {
    return "SetGlobalVector " + c.name + " = " + Vec(c.value);
  }
  std::string operator()(const cmd::SetGlobalMatrix& c) const { return "SetGlobalMatrix " + c.name; }
  std::string operator()(const cmd::SetViewProjection& c) const {
    // Both matrices must be exactly the identity; any other pair is labelled "camera", wherever it
    // came from.
    const bool identity = c.view == Matrix4x4::Identity() && c.projection == Matrix4x4::Identity();
    return std::string("SetViewProjectionMatrices") + (identity ? " identity" : " camera");
  }
  std::string operator()(const cmd::DrawMesh& c) const {
    return "DrawMesh " + c.mesh->name + " with " + c.material->Name() + " sub-mesh " +
           std::to_string(c.subMesh) + " pass " + std::to_string(c.pass);
  }
  std::string operator()(const cmd::DrawRenderer& c) const {
    return "DrawRenderer " + c.objectName + " with " + c.material->Name() + " sub-mesh " +
           std::to_string(c.subMesh) + " pass " + std::to_string(c.pass);
  }
  std::string operator()(const cmd::BeginSample& c) const { return "BeginSample " + c.name; }
  std::string operator()(const cmd::EndSample& c) const { return "EndSample " + c.name; }
};

// `outstanding` is counted separately because lists in use are not tracked here, only those
// returned.
struct PoolState {
  std::vector<CommandBufferPtr> free;
  int outstanding = 0;
};
PoolState& Pool() {
  static PoolState state;
  return state;
}

}  // namespace

std::string Describe(const Command& command) {
  return std::visit(Describer{}, command);
}

void CommandBuffer::Blit(const RenderTargetId& source, const RenderTargetId& dest,
                         const MaterialPtr& material, int pass) {
  CheckPass(material, pass, "Blit");
  // The copy lets one material serve several blits in a list with different values for each.
  _commands.emplace_back(cmd::Blit{source, dest, material, pass, material->Properties()});
}

void CommandBuffer::DrawMesh(const MeshPtr& mesh, const Matrix4x4& matrix, const MaterialPtr& material,
                             int subMesh, int pass) {
  // Describe reads the mesh and material names without null checks, so it relies on these tests.
  if (!mesh) throw std::invalid_argument("DrawMesh: no mesh");
  CheckPass(material, pass, "DrawMesh");
  _commands.emplace_back(cmd::DrawMesh{mesh, matrix, material, subMesh, pass});
}

void CommandBuffer::DrawRenderer(const MeshRenderer* renderer, const MaterialPtr& material, int subMesh,
                                 int pass) {
  if (!renderer) throw std::invalid_argument("DrawRenderer: no renderer");
  CheckPass(material, pass, "DrawRenderer");
  if (!renderer->GetMesh()) throw std::invalid_argument("DrawRenderer: renderer without a mesh");
  // Name, mesh and matrix are taken now, so moving or renaming the object later does not alter
  // this draw. The renderer is a plain pointer and is not kept alive by the list.
  _commands.emplace_back(cmd::DrawRenderer{renderer, renderer->Object().Name(), renderer->GetMesh(),
                                           renderer->Object().LocalToWorldMatrix(), material, subMesh, pass});
}

// Hands out the most recently returned list, or a new one when none is free. Release has already
// emptied a reused list, so only its old name needs replacing.
CommandBufferPtr CommandBufferPool::Get(const std::string& name) {
  PoolState& pool = Pool();
  CommandBufferPtr list;
  if (pool.free.empty()) {
    list = std::make_shared<CommandBuffer>();
  } else {
    list = std::move(pool.free.back());
    pool.free.pop_back();
  }
  list->SetName(name);
  ++pool.outstanding;
  return list;
}

// Null is ignored and leaves the count alone. Clearing here, not at reuse, lets go of the recorded
// meshes and materials at once. Call it once per Get and stop using the list afterwards: a second
// call would put the same list in the pool twice, and two later users would share it.
void CommandBufferPool::Release(const CommandBufferPtr& list) {
  if (!list) return;
  list->Clear();
  PoolState& pool = Pool();
  --pool.outstanding;
  pool.free.push_back(list);
}

int CommandBufferPool::Outstanding() {
  return Pool().outstanding;
}

}  // namespace player
