#pragma once
// The player layer's own frame work: steps that the current engine runs once per frame (from one
// frame pump of its own) until they report that they are finished. Scene loads, asset unloads
// and bundle unloads advance here. Main thread only.
//
// The pump is added to the engine the first time a step is queued while that engine is current;
// when the engine goes, its queued steps go with it. Queue steps from routines, components or
// other steps, not from another engine pump (adding a pump while pumps run is not allowed).
#include <functional>

namespace player {

class FramePump {
 public:
  // `step` runs in each following frame until it returns true. Requires a current engine.
  static void Queue(std::function<bool()> step);
};

}  // namespace player
