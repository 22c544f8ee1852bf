#pragma once
// The launcher scene of the desktop build: a UI root with the progress bar, and the start
// component. Registered as build scene 0.
#include "player/Engine.h"

namespace OrvelHybrid {
class HybridStart;
}

namespace ui {
class ProgressBar;
}

struct LauncherSceneObjects {
  OrvelHybrid::HybridStart* start = nullptr;
  ui::ProgressBar* progressBar = nullptr;
};

// Adds the scene to the build scenes; `objects` is filled when the scene is built.
void RegisterLauncherScene(LauncherSceneObjects& objects);
