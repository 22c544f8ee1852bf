#include "player/render/Material.h"

#include <stdexcept>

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

Material::Material(std::string name, std::shared_ptr<const Shader> shader)
    : _name(std::move(name)), _shader(std::move(shader)) {
  if (!_shader) throw std::invalid_argument("material " + _name + " has no shader");
}

int Material::FindPassByLightMode(const std::string& lightMode) const {
  for (std::size_t i = 0; i < _shader->passes.size(); ++i)
    if (_shader->passes[i].Tag("LightMode") == lightMode) return static_cast<int>(i);
  return -1;
}

float Material::GetFloat(const std::string& name) const {
  const float* v = _properties.FindFloat(name);
  return v ? *v : 0;
}

Vector4 Material::GetVector(const std::string& name) const {
  const Vector4* v = _properties.FindVector(name);
  return v ? *v : Vector4{};
}

Matrix4x4 Material::GetMatrix(const std::string& name) const {
  const Matrix4x4* v = _properties.FindMatrix(name);
  return v ? *v : Matrix4x4{};
}

}  // namespace player
