/*
 * Passes the outcome of each finished probe to one callback shared by all testers, guarded by a
 * mutex because probes finish on worker threads.
 */
#include "netdiag/sso/Hybrid_SSOTester.h"

namespace OrvelHybrid {

std::atomic<int> Hybrid_SSOTester::TestId{0};

namespace {
player::Mutex g_callbackMutex;
std::function<void(int, int)> g_retCallback GUARDED_BY(g_callbackMutex);
}  // namespace

void Hybrid_SSOTester::SetRetCallback(std::function<void(int, int)> callback) {
  player::MutexLock lock(g_callbackMutex);
  g_retCallback = std::move(callback);
}

std::function<void(int, int)> Hybrid_SSOTester::RetCallback() {
  player::MutexLock lock(g_callbackMutex);
  return g_retCallback;
}

void Hybrid_SSOTester::OnFinish() {
  std::function<void(int, int)> callback;
  {
    // Only the copy is made under the lock; a callback that calls SetRetCallback would otherwise
    // block on it.
    player::MutexLock lock(g_callbackMutex);
    callback = g_retCallback;
  }
  if (callback) callback(_curTestId, Passed() ? 1 : 0);
}

}  // namespace OrvelHybrid
