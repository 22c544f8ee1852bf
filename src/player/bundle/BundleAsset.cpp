/*
 * Builds scene copies from a template; the callback shares ownership of the description, so it
 * does not depend on this asset.
 */
#include "player/bundle/BundleAsset.h"

#include "player/Engine.h"

namespace player {

std::shared_ptr<SceneObject> ObjectTemplateAsset::Instantiate(SceneObject* parent) const {
  auto description = _description;
  return Engine::Current().Instantiate(
      TemplateName(), [description](SceneObject& made) { description->BuildInto(made); }, parent);
}

}  // namespace player
