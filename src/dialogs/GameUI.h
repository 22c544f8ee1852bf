#pragma once
// The shell's corner overlay: it shows the app version, the resource version and the user id
// (one to three lines), offers the self-repair button when the script layer's resource manifest
// exists, and opens the repair dialog and the age-limit notice. The script layer places it from
// its template and calls LoadResVersion, SetUID and ShowAgeLimitTips; the template binds the
// repair button to ShowCleanUpBundleUI. It survives scene loads until Destroy. Main thread only.
//
// The manifest is looked for once, when the overlay wakes: the button shows exactly when it was
// there then. A newer overlay that wakes becomes Instance(); an older one destroyed later leaves
// the newer one in place. The two openers look for the dialogs by name with Engine::Find, which
// sees active objects only: a dialog that is hidden does not block them.
#include <string>

#include "player/SceneComponent.h"

namespace player {
class SceneObject;
}
namespace ui {
class Label;
}

namespace OrvelHot {

class GameUI : public player::SceneComponent {
 public:
  player::SceneObject* button = nullptr;     // the repair button
  ui::Label* label = nullptr;                // its caption
  ui::Label* version = nullptr;              // the version text
  player::SceneObject* ageTips = nullptr;    // for the template and the script layer
  player::SceneObject* ageVnTips = nullptr;  // for the template and the script layer

  // The current overlay, or null.
  static GameUI* Instance() { return _instance; }

  void LoadResVersion(const std::string& version);
  void SetUID(const std::string& id);
  void ShowMessage();
  // "App v<version>", then "\nRes v<resource version>" and "\nUID <user id>" when they are set.
  std::string GetMessage() const;
  // Opens the repair dialog unless one is open. Throws DialogError when its template is missing.
  void ShowCleanUpBundleUI();
  // Opens the age-limit notice unless a message box, the repair dialog or a notice is open.
  // Throws DialogError when its template is missing.
  void ShowAgeLimitTips();
  // Forgets the instance (when it is this one) and destroys the overlay.
  void Destroy();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  static inline GameUI* _instance = nullptr;
  std::string resVersion;
  std::string uid;
};

}  // namespace OrvelHot
