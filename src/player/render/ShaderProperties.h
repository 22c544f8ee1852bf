#pragma once
// Named shader values: floats, vectors, matrices and textures. A material holds one block, the
// pipeline's globals another, and a draw binds a third (its matrices, a blit's "_MainTex").
// `ShaderInputs` reads a name from the draw's block, then the material's, then the globals;
// a name found nowhere reads as 0 (a texture as one black texel). Main thread, or read-only
// from worker rows while a draw runs.
#include <map>
#include <memory>
#include <string>

#include "player/Spatial.h"
#include "player/render/RenderTexture.h"

namespace player {

using TexturePtr = std::shared_ptr<RenderTexture>;

class PropertyBlock {
 public:
  void SetFloat(const std::string& name, float value) { _floats[name] = value; }
  void SetVector(const std::string& name, Vector4 value) { _vectors[name] = value; }
  void SetMatrix(const std::string& name, const Matrix4x4& value) { _matrices[name] = value; }
  void SetTexture(const std::string& name, TexturePtr texture) { _textures[name] = std::move(texture); }

  const float* FindFloat(const std::string& name) const { return Find(_floats, name); }
  const Vector4* FindVector(const std::string& name) const { return Find(_vectors, name); }
  const Matrix4x4* FindMatrix(const std::string& name) const { return Find(_matrices, name); }
  const TexturePtr* FindTexture(const std::string& name) const { return Find(_textures, name); }

  const std::map<std::string, float>& Floats() const { return _floats; }
  const std::map<std::string, Vector4>& Vectors() const { return _vectors; }
  const std::map<std::string, Matrix4x4>& Matrices() const { return _matrices; }
  const std::map<std::string, TexturePtr>& Textures() const { return _textures; }
  void Clear() { *this = PropertyBlock{}; }

 private:
  template <class M>
  static const typename M::mapped_type* Find(const M& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
  }
  std::map<std::string, float> _floats;
  std::map<std::string, Vector4> _vectors;
  std::map<std::string, Matrix4x4> _matrices;
  std::map<std::string, TexturePtr> _textures;
};

class ShaderInputs {
 public:
  ShaderInputs(const PropertyBlock* draw, const PropertyBlock* material, const PropertyBlock* globals)
      : _layers{draw, material, globals} {}

  float Float(const std::string& name) const;
  Vector4 Vector(const std::string& name) const;
  Matrix4x4 Matrix(const std::string& name) const;  // missing: all zeros
  // Never null: a missing texture is a 1x1 black texture.
  const RenderTexture* Texture(const std::string& name) const;
  bool HasTexture(const std::string& name) const;

 private:
  const PropertyBlock* _layers[3];
};

}  // namespace player
