/*
 * Creates dialog objects from a template name and removes them again. Both creators check each
 * stage in turn, so the error tells which one failed: no source, no such template, or a
 * description that cannot be built. They turn SceneDescriptionError into DialogError and let other
 * exceptions pass unchanged.
 */
#include "dialogs/DialogTemplates.h"

#include "bridge/GlobalBridge.h"
#include "dialogs/DialogError.h"
#include "player/BuildResources.h"
#include "player/Engine.h"
#include "player/SceneObject.h"
#include "player/bundle/BundleAsset.h"
#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"

namespace OrvelHot {

std::shared_ptr<player::SceneObject> DialogTemplates::InstantiateFromBundle(const std::string& name) {
  const std::string assetName = player::BundleFormat::TemplateAssetName(name);
  if (!GlobalBridge::BundleManager)
    throw DialogError("no bundle manager is registered: cannot load the " + name + " template (" + assetName +
                      ")");
  auto asset = GlobalBridge::BundleManager_GetAsset(assetName, player::AssetType::ObjectTemplate);
  if (!asset) throw DialogError("the bundle manager has no " + assetName);
  // The type was part of the request, but the result is checked again because Instantiate exists
  // on the template type.
  auto objectTemplate = std::dynamic_pointer_cast<const player::ObjectTemplateAsset>(asset);
  if (!objectTemplate) throw DialogError(assetName + " is not an object template");
  try {
    return objectTemplate->Instantiate();
  } catch (const player::SceneDescriptionError& e) {
    throw DialogError("the " + name + " template cannot be built: " + e.what());
  }
}

std::shared_ptr<player::SceneObject> DialogTemplates::InstantiateBuiltIn(const std::string& name) {
  const auto text = player::BuildResources::LoadText(name);
  if (!text) throw DialogError("the app has no built-in template " + name);
  try {
    auto description =
        std::make_shared<const player::ObjectDescription>(player::ObjectDescription::FromJson(*text));
    // The lambda shares ownership of the description, so it stays alive for as long as the engine
    // holds the builder.
    return player::Engine::Current().Instantiate(
        name, [description](player::SceneObject& made) { description->BuildInto(made); });
  } catch (const player::SceneDescriptionError& e) {
    throw DialogError("the built-in template " + name + " cannot be built: " + e.what());
  }
}

void DialogTemplates::Discard(player::SceneObject& object) {
  // Destruction waits for the end of the frame. Hiding first takes the dialog off the screen and
  // out of Engine::Find at once, so GameUI can open a new one in the same frame.
  object.SetActive(false);
  object.GetEngine().Destroy(&object);
}

}  // namespace OrvelHot
