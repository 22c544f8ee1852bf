/*
 * Wraps an action in a frame step that owns the operation, so it gets done even when the caller
 * drops the returned pointer.
 */
#include "player/scene/DeferredOperation.h"

#include "player/LifecycleBoundary.h"
#include "player/scene/FramePump.h"

namespace player {

std::shared_ptr<DeferredOperation> DeferredOperation::Schedule(std::function<void()> action) {
  auto op = std::make_shared<DeferredOperation>();
  FramePump::Queue([op, action = std::move(action)] {
    if (action) CallGuarded("deferred operation failed", action);
    op->_done = true;
    return true;
  });
  return op;
}

}  // namespace player
