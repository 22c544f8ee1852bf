#pragma once
// Runs the rows of a kernel on several threads: the caller and `threads - 1` workers take chunks
// of rows in turn until none are left. Each row is computed whole by one thread from inputs no
// thread writes, so a result is the same bit for bit at any thread count. Run is called from the
// main thread; the work function runs on the caller and the workers at once.
#include <functional>
#include <memory>

namespace player {

class WorkerPool;

class RowWorkers {
 public:
  // `threads` counts the caller; 0 picks the cores this process may use (at most 8).
  explicit RowWorkers(unsigned threads = 0);
  ~RowWorkers();
  RowWorkers(const RowWorkers&) = delete;
  RowWorkers& operator=(const RowWorkers&) = delete;

  unsigned Threads() const { return _threads; }
  // Calls work(y0, y1) for consecutive row ranges covering 0 .. rows - 1. The first exception a
  // chunk throws is rethrown here after every thread stopped.
  void Run(int rows, const std::function<void(int y0, int y1)>& work);

 private:
  unsigned _threads;
  std::unique_ptr<WorkerPool> _pool;
};

}  // namespace player
