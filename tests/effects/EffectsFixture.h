/*
 * Sets up a small rendered scene whose effect materials are probes, and helps tests read back the
 * commands a camera recorded. The fixture adds a new feature to the pipeline and puts its resource
 * stub in the bridge, where materials are looked up by file name. A test then runs a frame, takes
 * a camera from the trace, joins its lists with CommandsOf and picks one command type with Only.
 * The feature's registrations, the bloom material and the bridge are shared by the whole process,
 * so they are reset on both construction and destruction.
 */
#pragma once
// The effects tests' setup: a render fixture with the render feature, and a resource manager
// in the bridge that serves probe materials under the effects' file names. Tests only.
#include <map>
#include <memory>
#include <string>

#include "bridge/GlobalBridge.h"
#include "effects/RenderFeature/Common_RenderFeature.h"
#include "effects/RenderPass/Bloom_RenderPass.h"
#include "player/render/Material.h"
#include "support/RenderFixture.h"

namespace effectstest {

class ProbeResources final : public IResManager {
 public:
  std::map<std::string, player::MaterialPtr> materials;
  // Counts failed lookups too, since it goes up before the search.
  int requests = 0;
  std::shared_ptr<player::Texture> GetTexture(const std::string&) override { return nullptr; }
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType) override {
    ++requests;
    // An unknown name gives null, so a test makes a material missing by erasing its entry. The
    // asset type is ignored.
    auto it = materials.find(name);
    return it == materials.end() ? nullptr : it->second;
  }
  void Clear() override {}
  std::shared_ptr<player::Font> PreferredFont() override { return nullptr; }
  void SetPreferredFont(std::shared_ptr<player::Font>) override {}
};

class EffectsFixture {
 public:
  EffectsFixture(int width, int height, unsigned threads = 1) : render(width, height, threads) {
    OrvelHot::Common_RenderFeature::Clear();
    OrvelHot::Bloom_RenderPass::Mat = nullptr;
    feature = std::make_shared<OrvelHot::Common_RenderFeature>();
    render.Pipeline().AddFeature(feature);
    resources = std::make_shared<ProbeResources>();
    GlobalBridge::ResManager = resources;
    for (const char* name :
         {"mat_screenBlur.mat", "mat_depthField.mat", "mat_screenBloom.mat", "mat_screenCleanAlpha.mat"})
      resources->materials[name] = testsupport::OrderProbeMaterial(name, 10);
  }
  ~EffectsFixture() {
    GlobalBridge::ResManager = nullptr;
    GlobalBridge::CameraManager = nullptr;
    OrvelHot::Common_RenderFeature::Clear();
    OrvelHot::Bloom_RenderPass::Mat = nullptr;
  }

  // Declared first and so destroyed last, after the fixture has let go of its feature and
  // resources.
  testsupport::RenderFixture render;
  std::shared_ptr<OrvelHot::Common_RenderFeature> feature;
  std::shared_ptr<ProbeResources> resources;
};

// The commands of the camera's lists with this name, in order.
inline std::vector<player::Command> CommandsOf(const player::CameraRecord& camera, const std::string& list) {
  std::vector<player::Command> all;
  for (const auto* l : camera.ListsNamed(list)) all.insert(all.end(), l->commands.begin(), l->commands.end());
  return all;
}

template <class T>
std::vector<T> Only(const std::vector<player::Command>& commands) {
  // Matching commands are copied in recorded order, so the result stays valid after the trace
  // changes.
  std::vector<T> found;
  for (const auto& c : commands)
    if (const T* t = std::get_if<T>(&c)) found.push_back(*t);
  return found;
}

}  // namespace effectstest
