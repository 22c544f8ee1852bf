#include "ConnectionThreads.h"

namespace hybrid_devserver {

ConnectionThreads::ConnectionThreads(std::size_t limit) : _limit(limit > 0 ? limit : 1) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return;  // the listener is gone: the connection closes unserved
    _jobs.push_back(std::move(job));
    // Every waiting connection gets a thread of its own while the limit allows.
    if (_jobs.size() > _idle && _threads.size() < _limit) _threads.emplace_back([this] { Work(); });
  }
  _wake.notify_one();
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
    threads.swap(_threads);
  }
  _wake.notify_all();
  for (auto& thread : threads) thread.join();
}

void ConnectionThreads::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      ++_idle;
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      --_idle;
      if (_jobs.empty()) return;  // stopping, and nothing left to serve
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    job();
  }
}

}  // namespace hybrid_devserver
