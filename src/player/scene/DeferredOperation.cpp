#include "player/scene/DeferredOperation.h"

#include <exception>
#include <string>

#include "player/EngineLog.h"
#include "player/scene/FramePump.h"

namespace player {

std::shared_ptr<DeferredOperation> DeferredOperation::Schedule(std::function<void()> action) {
  auto op = std::make_shared<DeferredOperation>();
  FramePump::Queue([op, action = std::move(action)] {
    try {
      if (action) action();
    } catch (const std::exception& e) {
      EngineLog::Exception(std::string("deferred operation failed: ") + e.what());
    } catch (...) {
      EngineLog::Exception("deferred operation failed");
    }
    op->_done = true;
    return true;
  });
  return op;
}

}  // namespace player
