#include "player/render/ShaderPass.h"

namespace player {

VertexStage StandardVertexStage() {
  return [](const ShaderInputs& in) -> VertexShader {
    const Matrix4x4 model = in.Matrix("_ObjectToWorld");
    const Matrix4x4 vp = in.Matrix("_ViewProjection");
    const Matrix4x4 mvp = vp * model;
    return [model, mvp](const VertexIn& v) {
      VertexOut out;
      out.clip = mvp * Vector4{v.position.x, v.position.y, v.position.z, 1};
      const Vector3 world = model.MultiplyPoint(v.position);
      const Vector3 normal = Normalized(model.MultiplyVector(v.normal));
      out.v[0] = world.x;
      out.v[1] = world.y;
      out.v[2] = world.z;
      out.v[3] = normal.x;
      out.v[4] = normal.y;
      out.v[5] = normal.z;
      out.v[6] = v.uv.x;
      out.v[7] = v.uv.y;
      return out;
    };
  };
}

std::string ShaderPass::Tag(const std::string& key) const {
  auto it = tags.find(key);
  return it == tags.end() ? "" : it->second;
}

}  // namespace player
