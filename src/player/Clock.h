#pragma once
// Time sources of the player. Real time is seconds since start as a 32-bit float and ignores pause
// and time scale; UTC ticks are 100-nanosecond units. The frame loop reads the clock once per frame
// on the main thread; other threads may read it at any time (implementations are thread-safe).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "player/Mutex.h"

namespace player {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the application started; unaffected by pause and time scale.
  virtual float RealtimeSinceStartup() const = 0;
  // Same as RealtimeSinceStartup in double precision, for measuring spans.
  virtual double RealtimeSeconds() const = 0;
  // 100-nanosecond units of the UTC clock since 0001-01-01.
  virtual std::int64_t UtcTicks() const = 0;
  // The device's local date and time now.
  virtual std::tm LocalTime() const = 0;
  // Called by the frame loop at the start of every frame with the step it asks for; a real
  // clock ignores it, a manual clock moves on by that much.
  virtual void BeginFrame(double /*step*/) {}
};

// Wall-clock time of this process.
class SystemClock final : public Clock {
 public:
  SystemClock();
  float RealtimeSinceStartup() const override { return static_cast<float>(RealtimeSeconds()); }
  double RealtimeSeconds() const override;
  std::int64_t UtcTicks() const override;
  std::tm LocalTime() const override;

 private:
  std::chrono::steady_clock::time_point _start;
};

// Virtual time for tests: it moves only when told to (by the frame loop's step or Advance).
class ManualClock final : public Clock {
 public:
  ManualClock();
  float RealtimeSinceStartup() const override { return static_cast<float>(RealtimeSeconds()); }
  double RealtimeSeconds() const override;
  std::int64_t UtcTicks() const override;
  std::tm LocalTime() const override;
  void BeginFrame(double step) override { Advance(step); }

  void Advance(double seconds);
  // The local date and time at real time 0; it moves on with the clock.
  void SetLocalTime(const std::tm& local);

 private:
  mutable Mutex _mutex;
  double _seconds GUARDED_BY(_mutex) = 0;
  std::tm _localAtZero GUARDED_BY(_mutex) = {};
  std::int64_t _utcTicksAtZero GUARDED_BY(_mutex) = 0;
};

// Ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;

}  // namespace player
