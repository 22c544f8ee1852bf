/*
 * Advances a scene load by one step per call: progress grows over kLoadingFrames calls, then the
 * load waits for allowSceneActivation before it builds.
 */
#include "player/scene/SceneLoadOperation.h"

#include "player/Engine.h"
#include "player/LifecycleBoundary.h"

namespace player {

SceneLoadOperation::SceneLoadOperation(std::string sceneName, LoadSceneMode mode, Builder build)
    : _sceneName(std::move(sceneName)), _mode(mode), _build(std::move(build)) {}

bool SceneLoadOperation::Step(Engine& engine) {
  if (_done) return true;
  if (_loadedFrames < kLoadingFrames) {
    ++_loadedFrames;
    _progress = _loadedFrames == kLoadingFrames
                    ? kActivationProgress
                    : kActivationProgress * static_cast<float>(_loadedFrames) / kLoadingFrames;
  }
  if (_loadedFrames < kLoadingFrames || !allowSceneActivation) return false;

  // The old objects must go before the build, or the new ones would be destroyed with them.
  if (_mode == LoadSceneMode::Single) engine.DestroySceneObjects();
  if (_build) CallGuarded("building scene " + _sceneName + " failed", [&] { _build(engine); });
  // This frees what the builder captured, even if the operation itself is held longer.
  _build = nullptr;
  _progress = 1.0f;
  _done = true;
  return true;
}

}  // namespace player
