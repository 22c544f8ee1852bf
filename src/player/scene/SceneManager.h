#pragma once
// Scenes: named builder functions that create a scene's root objects. Scenes of the build are
// added in build order (the launcher scene first, build index 0); resource bundles register the
// scenes they hold while they are open. Loads are asynchronous (see SceneLoadOperation).
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/AsyncOperation.h"
#include "player/scene/SceneLoadOperation.h"

namespace player {

class Engine;

class SceneManager {
 public:
  using Builder = SceneLoadOperation::Builder;

  // Adds a scene of the build; returns its build index.
  static int AddBuildScene(const std::string& name, Builder build);
  // Registers a scene held by an owner (a resource bundle) under `name`; the latest registration
  // of a name is the one loaded. Returns an id for UnregisterScene.
  static std::uint64_t RegisterScene(const std::string& name, Builder build);
  static void UnregisterScene(std::uint64_t id);
  static bool HasScene(const std::string& name);
  static int BuildSceneCount();
  static std::optional<std::string> BuildSceneName(int buildIndex);

  // Starts loading the scene; none (and an error line in the engine log) when no such scene is
  // known. Requires a current engine, whose frames advance the load.
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name,
                                                            LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(int buildIndex,
                                                            LoadSceneMode mode = LoadSceneMode::Single);

  // The scene last activated in single mode ("" before any).
  static const std::string& ActiveSceneName();

  // Releases, in the next frame, the loaded bundle assets that nothing holds any more (see
  // LoadedAssets); done from then on.
  static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();

  // Forgets every scene and the active scene name (tests).
  static void Reset();

 private:
  struct Registration {
    std::uint64_t id;
    Builder build;
  };
  struct State {
    std::vector<std::string> buildScenes;
    std::map<std::string, std::vector<Registration>> scenes;  // by name, latest last
    std::uint64_t nextId = 1;
    std::string activeScene;
  };
  static State& GetState();
};

}  // namespace player
