#pragma once
// The load of one scene, started by SceneManager::LoadSceneAsync. Main thread only.
//
// The load advances once per frame (from the player's frame pump): Progress() climbs in
// kLoadingFrames steps to kActivationProgress (0.9) and stays there while allowSceneActivation
// is false. Once it is allowed, the scene is activated in the next step: in single mode the
// engine's root objects that are not kept across scene loads are destroyed (at the end of that
// frame), then the scene's builder creates the new scene's objects. From then on IsDone() is true
// and Progress() is 1.
#include <functional>
#include <string>

#include "player/AsyncOperation.h"

namespace player {

class Engine;

enum class LoadSceneMode { Single = 0, Additive = 1 };

class SceneLoadOperation final : public AsyncOperation {
 public:
  static constexpr float kActivationProgress = 0.9f;
  static constexpr int kLoadingFrames = 4;
  using Builder = std::function<void(Engine&)>;

  SceneLoadOperation(std::string sceneName, LoadSceneMode mode, Builder build);

  // False holds the activation back once the load reached kActivationProgress.
  bool allowSceneActivation = true;

  bool IsDone() const override { return _done; }
  float Progress() const override { return _progress; }
  const std::string& SceneName() const { return _sceneName; }
  LoadSceneMode Mode() const { return _mode; }

  // One frame of the load; true when it is done. Called by the scene manager's pump.
  bool Step(Engine& engine);

 private:
  std::string _sceneName;
  LoadSceneMode _mode;
  Builder _build;
  int _loadedFrames = 0;
  float _progress = 0;
  bool _done = false;
};

}  // namespace player
