#include "launcher/scene/HybridSceneChanger.h"

#include <exception>
#include <memory>
#include <optional>

#include "data/operators/HybridDataMover.h"
#include "data/util/Format.h"
#include "data/util/HybridDefines.h"
#include "launcher/HybridChoice.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/ResPathDefine.h"
#include "player/Application.h"
#include "player/Engine.h"
#include "player/FileSystem.h"
#include "player/bundle/BundleOpenOperation.h"
#include "player/bundle/ResourceBundle.h"
#include "player/scene/SceneManager.h"

namespace OrvelHybrid {

HybridSceneChanger* HybridSceneChanger::_instance = nullptr;

namespace {
HybridSceneChanger::LogSink& Sink() {
  static HybridSceneChanger::LogSink sink;
  return sink;
}

const char* const kBundleFailure = "read part1 init bundle failed";

// The launcher's choice dialog with the bundle's failure text; without a launcher component nobody
// answers, and the routine waits.
void Ask(std::function<void(bool)> callback) {
  if (HybridChoice::Current) HybridChoice::Current(kBundleFailure, std::move(callback), "");
}

// The choice of the bundle copy: the launcher's dialog when a cycle of movers failed.
WaitUntilSuccess<HybridDataMover>::ChooseFinishOrNot AskToGoOn() {
  return [](const std::string&, std::function<void(bool)> callback) { Ask(std::move(callback)); };
}

bool Exists(const std::string& path) {
  return player::FileSystem::Current().Exists(path);
}

}  // namespace

void HybridSceneChanger::SetLogSink(LogSink sink) {
  Sink() = std::move(sink);
}

void HybridSceneChanger::Log(const std::string& log) {
  if (Sink()) Sink()(log);
}

std::string HybridSceneChanger::BundleName() {
  return std::string(HybridDefines::INITIAL_BUNDLE_NAME) + std::string(ResPathDefine::InpackBundleExtension);
}

std::string HybridSceneChanger::BundlePath() {
  return player::Application::PersistentDataPath() + "/" + GameConfigDefine::ResSubFolder() + "/" +
         BundleName();
}

HybridSceneChanger* HybridSceneChanger::Instance() {
  if (_instance) {
    auto object = _instance->_object.lock();
    if (object && !object->IsDestroyed()) return _instance;
    _instance = nullptr;
  }
  player::Engine& engine = player::Engine::Current();
  auto object = engine.CreateObject(kObjectName);
  engine.DontDestroyOnLoad(object.get());
  auto* changer = object->AddComponent<HybridSceneChanger>();
  changer->_object = object;
  _instance = changer;
  return changer;
}

void HybridSceneChanger::Prepare() {
  Instance();
}

void HybridSceneChanger::StartEnterInitial() {
  Instance()->StartRoutine(EnterInitial());
}

void HybridSceneChanger::ClearInstance() {
  if (_instance) {
    if (auto object = _instance->_object.lock()) player::Engine::Current().Destroy(object.get());
  }
  _instance = nullptr;
}

void HybridSceneChanger::OnDestroy() {
  if (_instance == this) _instance = nullptr;
}

player::ValueRoutine<bool> HybridSceneChanger::CopyBundle() {
  const std::string localRelative = GameConfigDefine::ResSubFolder() + "/" + BundleName();
  using Movers = WaitUntilSuccess<HybridDataMover>;
  co_return co_await Movers::RunForPassed(Movers::Operators(BundleName(), localRelative, std::string()),
                                          nullptr, AskToGoOn()) != nullptr;
}

player::ValueRoutine<std::shared_ptr<player::ResourceBundle>> HybridSceneChanger::OpenBundle(
    std::string bundlePath) {
  std::shared_ptr<player::BundleOpenOperation> request;
  try {
    request = player::ResourceBundle::LoadFromFileAsync(bundlePath, 0, 0);
  } catch (const std::exception& e) {
    Log(std::string("EnterInitial 5 create load bundle request throws exception: ") + e.what());
  }
  std::shared_ptr<player::ResourceBundle> sceneAB;
  // Without a request there is nothing to wait for: the same as a bundle that opened to none.
  if (request) {
    co_await player::Await(request);
    sceneAB = request->Bundle();
  }
  Log(OrvelHot::Format("EnterInitial 6 sceneAB is null: {0}", sceneAB == nullptr));
  co_return sceneAB;
}

std::shared_ptr<player::SceneLoadOperation> HybridSceneChanger::StartSceneLoad() {
  std::shared_ptr<player::SceneLoadOperation> enterSceneOperation;
  try {
    enterSceneOperation =
        player::SceneManager::LoadSceneAsync(kInitialSceneName, player::LoadSceneMode::Single);
    if (enterSceneOperation) enterSceneOperation->allowSceneActivation = false;
  } catch (const std::exception& e) {
    Log(std::string("EnterInitial 9 create operation throws exception: ") + e.what());
    enterSceneOperation.reset();
  }
  return enterSceneOperation;
}

player::ValueRoutine<bool> HybridSceneChanger::AskTryAgain() {
  auto answer = std::make_shared<std::optional<bool>>();
  Ask([answer](bool finish) { *answer = finish; });
  co_await player::WaitUntil([answer] { return answer->has_value(); });
  co_return !**answer;
}

player::Routine HybridSceneChanger::EnterInitial() {
  const std::string bundlePath = BundlePath();
  Log("EnterInitial 1 bundlePath=" + bundlePath);

  // The bundle is copied from the package when it is missing. One that does not open, or opens
  // without the initial scene, would fail the same way at every start (it is copied only when
  // missing): it is removed and copied again once; when the fresh copy fails too, the launcher's
  // dialog asks (and posts its report), and "TryAgain" copies it once more.
  std::shared_ptr<player::ResourceBundle> sceneAB;
  std::shared_ptr<player::SceneLoadOperation> enterSceneOperation;
  bool copiedAgain = false;
  for (;;) {
    if (!Exists(bundlePath) && !co_await CopyBundle()) break;  // the dialog said stop
    sceneAB = co_await OpenBundle(bundlePath);
    // A bundle that opened to none is only noted; the scene load shows whether the scene is there.
    enterSceneOperation = StartSceneLoad();
    if (enterSceneOperation) break;
    if (sceneAB) co_await player::Await(sceneAB->UnloadAsync(true));
    sceneAB.reset();
    if (const player::FileResult removed = player::FileSystem::Current().Remove(bundlePath); removed)
      Log("EnterInitial 10 removed the unusable bundle " + bundlePath);
    if (!copiedAgain) {
      copiedAgain = true;
      continue;
    }
    if (!co_await AskTryAgain()) break;
  }

  if (enterSceneOperation) {
    while (!enterSceneOperation->IsDone()) {
      const float progress = enterSceneOperation->Progress();
      Log(OrvelHot::Format("EnterInitial 12 isDone={0} progress={1}", enterSceneOperation->IsDone(),
                           progress));
      if (progress < player::SceneLoadOperation::kActivationProgress) {
        co_await player::NextFrame{};
      } else {
        enterSceneOperation->allowSceneActivation = true;
        co_await player::Await(enterSceneOperation);
      }
    }
    Log(OrvelHot::Format("EnterInitial 13 isDone={0} progress={1}", enterSceneOperation->IsDone(),
                         enterSceneOperation->Progress()));
    co_await player::Await(player::SceneManager::UnloadUnusedAssets());
    if (sceneAB) co_await player::Await(sceneAB->UnloadAsync(false));
  }
  ClearInstance();
}

}  // namespace OrvelHybrid
