#include "ui/Button.h"

#include <memory>
#include <string>

#include "bridge/GlobalBridge.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"
#include "ui/Collider.h"

namespace ui {

int Button::AddOnClick(Handler handler) {
  int id = _nextHandlerId++;
  _onClick.emplace_back(id, std::move(handler));
  return id;
}

void Button::RemoveOnClick(int id) {
  std::erase_if(_onClick, [id](const auto& entry) { return entry.first == id; });
}

bool Button::CanReceiveClick() const {
  if (!IsActiveAndEnabled()) return false;
  const Collider* collider = Object().GetComponent<Collider>();
  return collider && collider->Enabled();
}

bool Button::Click() {
  if (!CanReceiveClick()) return false;
  // A handler may destroy this object or one above it (a dialog closing itself) and run a frame,
  // which tears them down. Holding the chain keeps this component alive until we are done.
  std::vector<std::shared_ptr<player::SceneObject>> keep;
  for (player::SceneObject* o = &Object(); o; o = o->Parent()) keep.push_back(o->shared_from_this());
  // The click sound of the script layer hears of every click first.
  player::CallGuarded("click hook", [&] {
    GlobalBridge::LuaManager_CallMyFuntion(PRE_CLICK_FUNCTION, {ScriptValue(&Object())});
  });
  auto handlers = _onClick;  // handlers may bind or unbind while we deliver
  for (auto& [id, handler] : handlers) {
    if (!handler) continue;
    player::CallGuarded("click handler of '" + Object().Name() + "' threw", handler);
  }
  return true;
}

}  // namespace ui
