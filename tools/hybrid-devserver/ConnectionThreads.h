// The threads that serve one listener's connections. A fixed handful of threads lets a few slow
// or idle clients (each holds its thread until the read time-out) starve everyone else, so a
// thread is made whenever a connection arrives and no thread is free, up to a limit far above
// what a development machine's clients need; past the limit connections wait their turn. Threads
// stay for later connections. The server library calls enqueue from its accept loop and
// shutdown once when it stops (the queued connections are still served, then every thread is
// joined).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace hybrid_devserver {

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t limit);
  ~ConnectionThreads() override;
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void Work();

  const std::size_t _limit;
  std::mutex _mutex;  // guards everything below
  std::condition_variable _wake;
  std::deque<std::function<void()>> _jobs;
  std::vector<std::thread> _threads;
  std::size_t _idle = 0;
  bool _stopping = false;
};

}  // namespace hybrid_devserver
