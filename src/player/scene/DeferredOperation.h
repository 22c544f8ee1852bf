#pragma once
// An operation that runs one action in the next frame and is done from then on (asset and bundle
// unloads). Main thread only.
#include <functional>
#include <memory>

#include "player/AsyncOperation.h"

namespace player {

class DeferredOperation final : public AsyncOperation {
 public:
  // Queues `action` for the next frame of the current engine. An exception from the action is
  // written to the engine log; the operation is done either way.
  static std::shared_ptr<DeferredOperation> Schedule(std::function<void()> action);

  bool IsDone() const override { return _done; }

 private:
  bool _done = false;
};

}  // namespace player
