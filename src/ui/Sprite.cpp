/*
 * Pairs each report of an atlas in use with a later one that it no longer is, as the sprite is
 * enabled, disabled or given another atlas.
 */
#include "ui/Sprite.h"

#include "bridge/GlobalBridge.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"

namespace ui {

void Sprite::Report(bool inUse, const std::string& atlasName) {
  if (atlasName.empty()) return;
  player::CallGuarded("sprite atlas report",
                      [&] { GlobalBridge::BundleManager_UpdateAtlasCount(inUse, atlasName, &Object()); });
}

void Sprite::SetAtlasName(std::string atlasName) {
  if (atlasName == _atlasName) return;
  const std::string old = std::move(_atlasName);
  _atlasName = std::move(atlasName);
  // While disabled only the name is stored; OnEnable() reports it later.
  if (!_reportedInUse) return;
  Report(false, old);
  Report(true, _atlasName);
}

void Sprite::OnEnable() {
  _reportedInUse = true;
  Report(true, _atlasName);
}

void Sprite::OnDisable() {
  _reportedInUse = false;
  Report(false, _atlasName);
}

}  // namespace ui
