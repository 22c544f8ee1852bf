/*
 * Forwards a job to the weakly held context and relays the boolean answer, on which StartNew
 * decides whether to fault the task.
 */
#include "data/util/ContextTaskScheduler.h"

namespace OrvelHot {

bool ContextTaskScheduler::Post(std::function<void()> job) const {
  return player::PostIfAlive(_context, std::move(job));
}

}  // namespace OrvelHot
