#include "player/scene/FramePump.h"

#include <memory>
#include <vector>

#include "player/Engine.h"

namespace player {

namespace {

// Owned by the engine's pump; the weak reference below finds it again while that engine lives.
struct PumpState {
  Engine* engine = nullptr;
  std::vector<std::function<bool()>> steps;

  void Run() {
    // Steps queued while this batch runs (a scene builder loading another scene) wait a frame.
    auto batch = std::move(steps);
    steps.clear();
    std::vector<std::function<bool()>> unfinished;
    for (auto& step : batch)
      if (!step()) unfinished.push_back(std::move(step));
    for (auto& step : steps) unfinished.push_back(std::move(step));
    steps = std::move(unfinished);
  }
};

std::weak_ptr<PumpState>& CurrentPump() {
  static std::weak_ptr<PumpState> pump;
  return pump;
}

}  // namespace

void FramePump::Queue(std::function<bool()> step) {
  Engine& engine = Engine::Current();
  std::shared_ptr<PumpState> state = CurrentPump().lock();
  if (!state || state->engine != &engine) {
    state = std::make_shared<PumpState>();
    state->engine = &engine;
    CurrentPump() = state;
    engine.AddFramePump([state] { state->Run(); });
  }
  state->steps.push_back(std::move(step));
}

}  // namespace player
