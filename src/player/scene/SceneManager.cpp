/*
 * Keeps every scene's builders in one static state and turns a name or build index into a load
 * that the frame pump advances. Build scenes and owner-registered scenes share the same by-name
 * map; the build list holds just names, so a load by index resolves to a name first and then to
 * that name's latest registration.
 */
#include "player/scene/SceneManager.h"

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/scene/DeferredOperation.h"
#include "player/scene/FramePump.h"
#include "player/scene/LoadedAssets.h"

namespace player {

SceneManager::State& SceneManager::GetState() {
  static State state;
  return state;
}

int SceneManager::AddBuildScene(const std::string& name, Builder build) {
  State& state = GetState();
  // The id is dropped here, so a build scene's registration lasts until Reset.
  RegisterScene(name, std::move(build));
  state.buildScenes.push_back(name);
  return static_cast<int>(state.buildScenes.size()) - 1;
}

std::uint64_t SceneManager::RegisterScene(const std::string& name, Builder build) {
  State& state = GetState();
  const std::uint64_t id = state.nextId++;
  state.scenes[name].push_back(Registration{id, std::move(build)});
  return id;
}

void SceneManager::UnregisterScene(std::uint64_t id) {
  State& state = GetState();
  for (auto it = state.scenes.begin(); it != state.scenes.end();) {
    std::erase_if(it->second, [id](const Registration& r) { return r.id == id; });
    // A name whose last registration goes is erased, so a name in the map has at least one
    // builder; HasScene and the back() in LoadSceneAsync depend on that. If ids 1 and 4 share a
    // name, removing 4 makes 1 the one loaded again.
    it = it->second.empty() ? state.scenes.erase(it) : std::next(it);
  }
}

bool SceneManager::HasScene(const std::string& name) {
  return GetState().scenes.count(name) != 0;
}

int SceneManager::BuildSceneCount() {
  return static_cast<int>(GetState().buildScenes.size());
}

std::optional<std::string> SceneManager::BuildSceneName(int buildIndex) {
  const auto& scenes = GetState().buildScenes;
  if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= scenes.size()) return std::nullopt;
  return scenes[static_cast<std::size_t>(buildIndex)];
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name,
                                                                 LoadSceneMode mode) {
  State& state = GetState();
  auto it = state.scenes.find(name);
  if (it == state.scenes.end()) {
    EngineLog::Error("scene " + name + " cannot be loaded: it is neither in the build nor in an open bundle");
    return nullptr;
  }
  // Copied, so that unregistering the scene while it loads does not change a load already started.
  Builder build = it->second.back().build;
  auto op = std::make_shared<SceneLoadOperation>(name, mode, [name, mode, build](Engine& engine) {
    // Set before the builder runs, so a builder that asks for the active scene gets its own name.
    // An additive load leaves the name as it was.
    if (mode == LoadSceneMode::Single) GetState().activeScene = name;
    if (build) build(engine);
  });
  // The queued step shares ownership of the operation, so the load does not depend on the caller
  // keeping the returned pointer.
  FramePump::Queue([op] { return op->Step(Engine::Current()); });
  return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
  auto name = BuildSceneName(buildIndex);
  if (!name) {
    EngineLog::Error("scene with build index " + std::to_string(buildIndex) +
                     " cannot be loaded: no such index");
    return nullptr;
  }
  return LoadSceneAsync(*name, mode);
}

const std::string& SceneManager::ActiveSceneName() {
  return GetState().activeScene;
}

std::shared_ptr<AsyncOperation> SceneManager::UnloadUnusedAssets() {
  return DeferredOperation::Schedule([] { LoadedAssets::ReleaseUnreferenced(); });
}

void SceneManager::Reset() {
  // Numbering restarts at 1 as well, so ids handed out earlier must not be used afterwards.
  GetState() = State{};
}

}  // namespace player
