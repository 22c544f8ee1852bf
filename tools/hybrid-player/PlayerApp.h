#pragma once
// The desktop player: sets the platform up from the application folder, runs the launcher scene
// in a real-time frame loop and reports the run. Returns the process exit status:
// 0 the initial scene was entered, 1 a set-up error, 2 --max-dialogs reached, 3 --timeout.
#include "PlayerOptions.h"

int RunPlayer(const PlayerOptions& options);

// The whole program: the heap set-up, the command line (usage on --help or an error) and the run.
int PlayerMain(int argc, char** argv);
