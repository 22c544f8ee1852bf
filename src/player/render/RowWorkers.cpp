#include "player/render/RowWorkers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include "player/Mutex.h"
#include "player/UsableCores.h"
#include "player/WorkerPool.h"

namespace player {

RowWorkers::RowWorkers(unsigned threads) : _threads(threads ? threads : std::clamp(UsableCores(), 1u, 8u)) {
  if (_threads > 1) _pool = std::make_unique<WorkerPool>(_threads - 1);
}

RowWorkers::~RowWorkers() = default;

void RowWorkers::Run(int rows, const std::function<void(int y0, int y1)>& work) {
  if (rows <= 0) return;
  // Small jobs are not worth waking the workers.
  if (_threads <= 1 || rows < 8) {
    work(0, rows);
    return;
  }
  const int chunk = std::max(1, rows / static_cast<int>(_threads * 6));
  std::atomic<int> next{0};
  Mutex errorMutex;
  std::exception_ptr firstError;  // under errorMutex while the rows run
  auto loop = [&] {
    for (;;) {
      const int y0 = next.fetch_add(chunk);
      if (y0 >= rows) return;
      try {
        work(y0, std::min(rows, y0 + chunk));
      } catch (...) {
        MutexLock lock(errorMutex);
        if (!firstError) firstError = std::current_exception();
        next.store(rows);
      }
    }
  };
  std::vector<std::shared_ptr<Task<void>>> tasks;
  tasks.reserve(_threads - 1);
  for (unsigned i = 1; i < _threads; ++i) tasks.push_back(_pool->Run<void>(loop));
  loop();
  for (auto& task : tasks) task->Wait();
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace player
