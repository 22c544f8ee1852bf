#include "player/Routine.h"

#include "player/Engine.h"

namespace player {

// A micro-second of slack keeps float spans (0.2f) from missing a frame that lands on them.
std::function<bool()> RealTimeAfter(float seconds) {
  const double until = Engine::Current().GetClock().RealtimeSeconds() + seconds;
  return [until] { return Engine::Current().GetClock().RealtimeSeconds() >= until - 1e-6; };
}

std::function<bool()> GameTimeAfter(float seconds) {
  const double until = Engine::Current().GameTime() + seconds;
  return [until] { return Engine::Current().GameTime() >= until - 1e-6; };
}

}  // namespace player
