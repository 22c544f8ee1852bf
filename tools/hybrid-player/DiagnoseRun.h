#pragma once
// `hybrid-player --diagnose`: after the hand-over the player stands in for the script layer and
// shows the network diagnosis panel in the context Initial, opened. On a terminal the keys s, x,
// c and o press Start, Stop, Close and the entry button, and q quits; otherwise it presses Start,
// waits for the run to end, prints the panel's titles and rows as a player reads them and ends.
// Main thread only.
#include <optional>

namespace player {
class Engine;
}

class Presenter;

struct DiagnoseOutcome {
  int status = 0;  // 0 every row succeeded (or q on a terminal), 4 some did not, 3 out of time
  const char* end = "";
};

// Runs the diagnosis; `timeoutSeconds` bounds a run without a terminal (default 300 s).
DiagnoseOutcome RunDiagnosis(player::Engine& engine, Presenter& presenter, int fps,
                             std::optional<double> timeoutSeconds);
