#pragma once
// Temporary render targets by name, the pool a camera frame's passes share. A request makes (or
// reuses a released target of the same description) and binds it to the name until it is
// released; a second request for a bound name replaces it. Released targets are kept for reuse
// with their old contents, as a GPU's would be. A request over the pixel budget or with no
// pixels throws; `Fits` lets a pass check first. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "player/render/ShaderProperties.h"

namespace player {

class TemporaryTargets {
 public:
  static constexpr long long kDefaultPixelBudget = 8192LL * 8192LL;

  TexturePtr Get(const std::string& name, const RenderTextureDescriptor& desc);
  // The target bound to the name, or null.
  TexturePtr Find(const std::string& name) const;
  void Release(const std::string& name);
  void ReleaseAll();
  bool Fits(const RenderTextureDescriptor& desc) const;
  long long PixelBudget() const { return _pixelBudget; }
  void SetPixelBudget(long long pixels) { _pixelBudget = pixels; }
  std::vector<std::string> BoundNames() const;

 private:
  std::map<std::string, TexturePtr> _bound;
  std::vector<TexturePtr> _free;
  long long _pixelBudget = kDefaultPixelBudget;
};

}  // namespace player
