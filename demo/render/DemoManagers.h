#pragma once
// The demo script layer's managers as the bridge sees them: a resource manager that serves the
// demo's materials by file name, and a camera manager that stacks overlays on its main camera.
// Install() puts both into GlobalBridge. Main thread only.
#include <map>
#include <memory>
#include <string>

#include "bridge/BridgeManagers.h"
#include "player/render/Material.h"

namespace demo {

class DemoResManager final : public IResManager {
 public:
  DemoResManager();
  std::shared_ptr<player::Texture> GetTexture(const std::string& resName) override;
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType type) override;
  void Clear() override {}
  std::shared_ptr<player::Font> PreferredFont() override { return nullptr; }
  void SetPreferredFont(std::shared_ptr<player::Font> /*font*/) override {}
  // Serves `material` under `name` from now on (null: stop serving it).
  void Put(const std::string& name, player::MaterialPtr material);

 private:
  std::map<std::string, player::MaterialPtr> _materials;
};

class DemoCameraManager final : public ICameraManager {
 public:
  explicit DemoCameraManager(player::Camera* mainCamera) : _main(mainCamera) {}
  void AddOverLayCamera(player::Camera* camera) override;
  std::shared_ptr<player::CameraStack> CurrentCamStack() override;

 private:
  player::CameraHandle _main;
};

// Registers the demo's resource manager (and, given a main camera, its camera manager) in the
// bridge; returns the resource manager.
std::shared_ptr<DemoResManager> InstallDemoManagers(player::Camera* mainCamera);

}  // namespace demo
