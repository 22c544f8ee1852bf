#pragma once
// Small helpers shared by the start-up routine and its data stages (local pair, update, code
// loading): real-time spans for their diagnostic texts, progress values, a quiet file removal and
// the choice dialog of a step that is not run by the retry runner. Main thread only.
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "data/util/Format.h"
#include "launcher/start/HybridStart.h"
#include "player/Engine.h"
#include "player/FileSystem.h"

namespace OrvelHybrid::datastage {

// Real time now, in seconds, as the launcher measures its stages.
inline double NowSeconds() {
  return player::Engine::Current().GetClock().RealtimeSeconds();
}

// Milliseconds since `from` (NowSeconds()), with two decimals.
inline std::string MillisSince(double from) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", (NowSeconds() - from) * 1000.0);
  return text;
}

// Sets the launcher's progress bar for the step named `step` and hands the value to its log hook,
// so that the order of the stages' progress values can be followed.
inline void Progress(HybridStart& start, float value, const std::string& step) {
  start.SetProcess(step, value);
  start.Log(OrvelHot::Format("SetProcess {0}", value));
}

// Removes the file at `path` if there is one; failures are ignored (the next pass sees the file).
inline void RemoveQuietly(const std::string& path) {
  (void)player::FileSystem::Current().Remove(path);
}

// Shows the launcher's choice dialog (with `detail` below the error, when given) and waits until
// the player answered it ("TryAgain" is the only answer that closes it).
inline player::Routine AskTryAgain(HybridStart& start, std::string error, std::string extend,
                                   std::string detail = "") {
  auto answered = std::make_shared<bool>(false);
  start.ChooseFinishOrNot(
      error, [answered](bool) { *answered = true; }, extend, detail);
  co_await player::WaitUntil([answered] { return *answered; });
}

}  // namespace OrvelHybrid::datastage
