#include "launcher/scene/HybridSceneChanger.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "data/operators/HybridDataMover.h"
#include "data/util/Format.h"
#include "data/util/HybridDefines.h"
#include "launcher/HybridChoice.h"
#include "launcher/WaitUntilSuccess.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/ResPathDefine.h"
#include "player/Application.h"
#include "player/Engine.h"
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

// The choice of the bundle copy: the launcher's dialog when a cycle of movers failed.
WaitUntilSuccess<HybridDataMover>::ChooseFinishOrNot AskToGoOn() {
  return [](const std::string&, std::function<void(bool)> callback) {
    // Without a launcher component nobody answers, and the runner waits.
    if (HybridChoice::Current)
      HybridChoice::Current("read part1 init bundle failed", std::move(callback), "");
  };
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

player::Routine HybridSceneChanger::EnterInitial() {
  std::shared_ptr<player::ResourceBundle> sceneAB;
  const std::string bundleName = BundleName();
  const std::string bundlePath = BundlePath();
  Log("EnterInitial 1 bundlePath=" + bundlePath);

  std::error_code ec;
  if (!std::filesystem::exists(bundlePath, ec)) {
    const std::string localRelative = GameConfigDefine::ResSubFolder() + "/" + bundleName;
    using Movers = WaitUntilSuccess<HybridDataMover>;
    co_await Movers::Run(Movers::Operators(bundleName, localRelative, std::string()), nullptr, AskToGoOn());
  }

  std::shared_ptr<player::BundleOpenOperation> request;
  try {
    request = player::ResourceBundle::LoadFromFileAsync(bundlePath, 0, 0);
  } catch (const std::exception& e) {
    Log(std::string("EnterInitial 5 create load bundle request throws exception: ") + e.what());
  }
  // Without a request there is nothing to wait for: go on as with a bundle that opened to none.
  if (request) {
    co_await player::Await(request);
    sceneAB = request->Bundle();
  }
  Log(OrvelHot::Format("EnterInitial 6 sceneAB is null: {0}", sceneAB == nullptr));

  std::shared_ptr<player::SceneLoadOperation> enterSceneOperation;
  try {
    enterSceneOperation =
        player::SceneManager::LoadSceneAsync(kInitialSceneName, player::LoadSceneMode::Single);
    if (enterSceneOperation) enterSceneOperation->allowSceneActivation = false;
  } catch (const std::exception& e) {
    Log(std::string("EnterInitial 9 create operation throws exception: ") + e.what());
    enterSceneOperation.reset();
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
