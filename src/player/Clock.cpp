/*
 * Gives real time from a steady clock and calendar time from the system clock, plus a virtual pair
 * driven by one seconds counter under a mutex.
 */
#include "player/Clock.h"

namespace player {

SystemClock::SystemClock() : _start(std::chrono::steady_clock::now()) {}

double SystemClock::RealtimeSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

std::int64_t SystemClock::UtcTicks() const {
  // Nanoseconds divided by 100 give ticks, which are then shifted from the 1970 epoch to year 1.
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
}

std::tm SystemClock::LocalTime() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

ManualClock::ManualClock() {
  // 2026-01-01 00:00:00 by default; tests that care set their own.
  _localAtZero.tm_year = 126;
  _localAtZero.tm_mon = 0;
  _localAtZero.tm_mday = 1;
  _localAtZero.tm_isdst = 0;
  _utcTicksAtZero = kUnixEpochTicks + 1767225600LL * 10000000LL;
}

double ManualClock::RealtimeSeconds() const {
  MutexLock lock(_mutex);
  return _seconds;
}

std::int64_t ManualClock::UtcTicks() const {
  MutexLock lock(_mutex);
  return _utcTicksAtZero + static_cast<std::int64_t>(_seconds * 1e7);
}

std::tm ManualClock::LocalTime() const {
  MutexLock lock(_mutex);
  std::tm local = _localAtZero;
  local.tm_sec += static_cast<int>(_seconds);
  timegm(&local);  // normalises the fields without applying a zone
  return local;
}

void ManualClock::Advance(double seconds) {
  MutexLock lock(_mutex);
  _seconds += seconds;
}

void ManualClock::SetLocalTime(const std::tm& local) {
  MutexLock lock(_mutex);
  std::tm copy = local;
  // Takes off the time already elapsed, so that LocalTime, which adds it back, returns the given
  // time now: at 90 seconds, 12:00:00 is stored as 11:58:30. UTC ticks are not moved.
  copy.tm_sec -= static_cast<int>(_seconds);
  timegm(&copy);
  _localAtZero = copy;
}

}  // namespace player
