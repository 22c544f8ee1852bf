#pragma once
// The hand-over from the launcher to the game: opens the initial resource bundle
// ("hybrid_initial.orvbundle") from the local resource folder, copying it out of the app package
// first when it is not there, and switches to its scene "InitialScene" in single mode, holding
// the activation back until the load is ready. It runs on a scene object of its own
// ("HybridSceneChanger") that survives the scene change, and destroys that object when the switch
// is complete. A bundle that cannot be opened or holds no initial scene is removed and copied
// again from the package once, then the launcher's choice dialog ("read part1 init bundle failed")
// asks before each further copy. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "player/Routine.h"
#include "player/SceneComponent.h"

namespace player {
class ResourceBundle;
class SceneLoadOperation;
}  // namespace player

namespace OrvelHybrid {

class HybridSceneChanger final : public player::SceneComponent {
 public:
  static constexpr const char* kObjectName = "HybridSceneChanger";
  static constexpr const char* kInitialSceneName = "InitialScene";

  HybridSceneChanger() = default;

  // The live changer; made (on a new object kept across scene loads) when there is none or its
  // object was destroyed.
  static HybridSceneChanger* Instance();
  // Makes sure the changer exists.
  static void Prepare();
  // Starts EnterInitial on the changer's object.
  static void StartEnterInitial();
  // The switch routine.
  static player::Routine EnterInitial();
  // Destroys the changer's object, if any, and forgets the changer.
  static void ClearInstance();
  // Diagnostic hook: the texts are composed and handed to the sink, if one is set.
  static void Log(const std::string& log);

  // "hybrid_initial.orvbundle"
  static std::string BundleName();
  // Persistent data folder + "/" + resource folder + "/" + BundleName().
  static std::string BundlePath();

  using LogSink = std::function<void(const std::string&)>;
  static void SetLogSink(LogSink sink);

 protected:
  void OnDestroy() override;

 private:
  // The steps of EnterInitial: the copy out of the package (false when the dialog said stop), the
  // bundle open (none when it opened to none), the start of the scene load (none when the scene
  // cannot be loaded), and the dialog after a fresh copy failed too (true for "TryAgain").
  static player::ValueRoutine<bool> CopyBundle();
  static player::ValueRoutine<std::shared_ptr<player::ResourceBundle>> OpenBundle(std::string bundlePath);
  static std::shared_ptr<player::SceneLoadOperation> StartSceneLoad();
  static player::ValueRoutine<bool> AskTryAgain();

  static HybridSceneChanger* _instance;
  std::weak_ptr<player::SceneObject> _object;
};

}  // namespace OrvelHybrid
