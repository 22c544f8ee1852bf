#include "player/MainThreadContext.h"

#include <exception>
#include <string>

#include "player/EngineLog.h"

namespace player {

void MainThreadContext::Post(std::function<void()> action) {
  if (!action) return;
  MutexLock lock(_mutex);
  _queue.push_back(std::move(action));
}

void MainThreadContext::Drain() {
  std::vector<std::function<void()>> batch;
  {
    MutexLock lock(_mutex);
    batch.swap(_queue);
  }
  for (auto& action : batch) {
    try {
      action();
    } catch (const std::exception& e) {
      EngineLog::Exception(std::string("posted work threw: ") + e.what());
    } catch (...) {
      EngineLog::Exception("posted work threw");
    }
  }
}

}  // namespace player
