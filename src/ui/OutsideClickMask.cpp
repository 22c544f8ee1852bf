/*
 * Keeps click handlers in binding order and delivers a click to a copy of that list.
 */
#include "ui/OutsideClickMask.h"

#include <memory>
#include <string>

#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"

namespace ui {

int OutsideClickMask::AddOnClick(Handler handler) {
  const int id = _nextHandlerId++;
  _onClick.emplace_back(id, std::move(handler));
  return id;
}

bool OutsideClickMask::Click() {
  if (!CanReceiveClick()) return false;
  std::vector<std::shared_ptr<player::SceneObject>> keep;  // a handler may destroy the dialog
  // Owning the object and its ancestors until return keeps this mask usable after a handler
  // destroys them.
  for (player::SceneObject* o = &Object(); o; o = o->Parent()) keep.push_back(o->shared_from_this());
  // Handlers added during delivery wait for the next click.
  auto handlers = _onClick;
  for (auto& [id, handler] : handlers)
    if (handler) player::CallGuarded("outside click handler of '" + Object().Name() + "' threw", handler);
  return true;
}

}  // namespace ui
