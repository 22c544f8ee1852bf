#pragma once
// The demo scene and its frame: ground, boxes, an emissive sphere brighter than 1 and shallow
// water, seen by a main camera that carries the chosen effects. `DemoFrame` owns an engine on a
// manual clock, the render pipeline with the render feature, and the demo's managers in the
// bridge, for as long as it lives (one at a time). Main thread only.
#include <memory>
#include <set>
#include <string>

#include "demo/render/DemoManagers.h"
#include "player/Clock.h"
#include "player/Engine.h"
#include "player/render/RenderPipeline.h"

namespace OrvelHot {
class Common_RenderFeature;
}

namespace demo {

// Effect names: bloom, grab, water (the refraction mask), and one screen effect per camera:
// blur, dof, focus, chain (the last one enabled is the one that runs).
const std::set<std::string>& KnownEffects();

struct DemoOptions {
  int width = 640;
  int height = 360;
  std::set<std::string> effects{"bloom", "grab", "water"};
  int bloomIterations = 3;
  unsigned threads = 0;  // kernel rows; 0: the core count
};

class DemoFrame {
 public:
  explicit DemoFrame(const DemoOptions& options);
  ~DemoFrame();
  DemoFrame(const DemoFrame&) = delete;
  DemoFrame& operator=(const DemoFrame&) = delete;

  // Runs one engine frame (updates, then rendering) and returns the screen.
  const player::TexturePtr& Render();
  player::Engine& GetEngine() { return _engine; }
  player::RenderPipeline& Pipeline() { return _pipeline; }
  player::Camera* MainCamera() const { return _main.Get(); }
  DemoResManager& Resources() { return *_resources; }

 private:
  void Build(const DemoOptions& options);

  std::shared_ptr<player::ManualClock> _clock;
  player::Engine _engine;
  player::RenderPipeline _pipeline;
  std::shared_ptr<OrvelHot::Common_RenderFeature> _feature;
  std::shared_ptr<DemoResManager> _resources;
  player::CameraHandle _main;
};

}  // namespace demo
