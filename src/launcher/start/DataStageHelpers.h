#pragma once
// Small helpers shared by the data stages of the launcher (local pair, update, code loading):
// real-time spans for their diagnostic texts and a quiet file removal. Main thread only.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "player/Engine.h"

namespace OrvelHybrid::datastage {

// Real time now, in seconds, as the launcher measures its stages.
inline double NowSeconds() { return player::Engine::Current().GetClock().RealtimeSeconds(); }

// Milliseconds since `from` (NowSeconds()), with two decimals.
inline std::string MillisSince(double from) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", (NowSeconds() - from) * 1000.0);
  return text;
}

// Removes the file at `path` if there is one; failures are ignored (the next pass sees the file).
inline void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace OrvelHybrid::datastage
