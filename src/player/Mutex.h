#pragma once
// The project's mutex and its locks: a std::mutex that carries the checked capability of
// player/ThreadAnnotations.h, so that clang proves every GUARDED_BY field is touched only under its
// lock. Use MutexLock for a scope, UniqueLock where the scope lets go early or waits on a condition
// variable. Any thread.
//
// Waits have no predicate form: a predicate would be a separate function that the check cannot
// see holding the lock. Loop instead:  while (!ready) lock.Wait(changed);
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "player/ThreadAnnotations.h"

namespace player {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { _mutex.lock(); }
  void Unlock() RELEASE() { _mutex.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return _mutex.try_lock(); }

 private:
  friend class UniqueLock;
  std::mutex _mutex;
};

// Holds the mutex from construction to the end of the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : _mutex(mutex) { _mutex.Lock(); }
  ~MutexLock() RELEASE() { _mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& _mutex;
};

// Holds the mutex like MutexLock, and can let it go before the scope ends (Unlock, Lock again) or
// wait on a condition variable, which releases the mutex while waiting and holds it again when the
// wait returns.
class SCOPED_CAPABILITY UniqueLock {
 public:
  explicit UniqueLock(Mutex& mutex) ACQUIRE(mutex) : _lock(mutex._mutex) {}
  // Releases the mutex if this lock still holds it.
  ~UniqueLock() RELEASE() {}
  UniqueLock(const UniqueLock&) = delete;
  UniqueLock& operator=(const UniqueLock&) = delete;

  void Unlock() RELEASE() { _lock.unlock(); }
  void Lock() ACQUIRE() { _lock.lock(); }

  // Until notified (or woken spuriously): callers test their condition in a loop.
  void Wait(std::condition_variable& changed) { changed.wait(_lock); }
  // As Wait, and at the latest until `deadline`.
  template <class Clock, class Duration>
  std::cv_status WaitUntil(std::condition_variable& changed,
                           const std::chrono::time_point<Clock, Duration>& deadline) {
    return changed.wait_until(_lock, deadline);
  }
  // As Wait, and at most for `span`.
  template <class Rep, class Period>
  std::cv_status WaitFor(std::condition_variable& changed, const std::chrono::duration<Rep, Period>& span) {
    return changed.wait_for(_lock, span);
  }

 private:
  std::unique_lock<std::mutex> _lock;
};

}  // namespace player
