#include "data/util/ContextTaskScheduler.h"

namespace OrvelHot {

bool ContextTaskScheduler::Post(std::function<void()> job) const {
  const std::shared_ptr<player::MainThreadContext> context = _context.lock();
  if (!context) return false;
  context->Post(std::move(job));
  return true;
}

}  // namespace OrvelHot
