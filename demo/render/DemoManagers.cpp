/*
 * Keeps the demo's materials in a map by name and hands them out through the bridge, next to a
 * manager for the main camera's stack. InstallDemoManagers creates both and stores them in
 * GlobalBridge. The resource manager it returns is the same object the bridge holds, so a later
 * Put changes what GetAsset finds.
 */
#include "demo/render/DemoManagers.h"

#include "bridge/GlobalBridge.h"
#include "demo/render/DemoMaterials.h"

namespace demo {

DemoResManager::DemoResManager() {
  for (auto material :
       {MakeScreenBlurMaterial(), MakeDepthFieldMaterial(), MakeBloomMaterial(), MakeCleanAlphaMaterial()})
    _materials[material->Name()] = material;
}

std::shared_ptr<player::Texture> DemoResManager::GetTexture(const std::string& /*resName*/) {
  return nullptr;
}

std::shared_ptr<player::EngineAsset> DemoResManager::GetAsset(const std::string& name,
                                                              player::AssetType type) {
  if (type != player::AssetType::Material) return nullptr;
  auto it = _materials.find(name);
  return it == _materials.end() ? nullptr : it->second;
}

void DemoResManager::Put(const std::string& name, player::MaterialPtr material) {
  if (material) {
    _materials[name] = std::move(material);
  } else {
    _materials.erase(name);
  }
}

void DemoCameraManager::AddOverLayCamera(player::Camera* camera) {
  player::Camera* main = _main.Get();
  // Without a main camera there is no stack to push to, so the overlay is ignored.
  if (!main || !camera) return;
  main->Stack()->push_back(player::CameraHandle(camera));
}

std::shared_ptr<player::CameraStack> DemoCameraManager::CurrentCamStack() {
  player::Camera* main = _main.Get();
  return main ? main->Stack() : nullptr;
}

std::shared_ptr<DemoResManager> InstallDemoManagers(player::Camera* mainCamera) {
  auto resources = std::make_shared<DemoResManager>();
  GlobalBridge::ResManager = resources;
  // A null camera also drops a camera manager installed earlier.
  GlobalBridge::CameraManager = mainCamera ? std::make_shared<DemoCameraManager>(mainCamera) : nullptr;
  return resources;
}

}  // namespace demo
