/*
 * Waits for a request up to a deadline and, as a separate step, ends one that is still running.
 */
#include "data/operators/WebRequestTimeout.h"

#include "player/Engine.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

player::Routine WaitForRequest(std::shared_ptr<player::WebRequest> request, float deadline,
                               std::function<void()> eachFrame) {
  if (request->IsDone()) co_return;
  co_await player::WaitUntil([request, deadline, eachFrame = std::move(eachFrame)] {
    // The observer runs before the test, so it also sees the frame that ends the wait.
    if (eachFrame) eachFrame();
    return request->IsDone() || player::Engine::Current().RealtimeSinceStartup() > deadline;
  });
}

void AbortIfRunning(player::WebRequest& request) {
  if (!request.IsDone()) request.Abort();
}

}  // namespace OrvelHybrid
