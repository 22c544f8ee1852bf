#pragma once
// Where the dialogs' object templates come from: the script layer's bundle manager ("MessageBox",
// "ToastUI", the shell screens' own) or the app's built-in resources ("GameMessageBox",
// "GameReportMessageBox", read through BuildResources as object descriptions). Copies are named
// after the template + "(Clone)". Every failure is a DialogError that names the template; no copy
// is left behind. Main thread only.
#include <memory>
#include <string>

namespace player {
class SceneObject;
}

namespace OrvelHot {

class DialogTemplates {
 public:
  // A copy of the bundle manager's template `name` (asked for as name + the object-template
  // extension, as an object template).
  static std::shared_ptr<player::SceneObject> InstantiateFromBundle(const std::string& name);
  // A copy of the built-in template `name`.
  static std::shared_ptr<player::SceneObject> InstantiateBuiltIn(const std::string& name);
  // Hides a dialog's copy at once and destroys it at the end of the frame.
  static void Discard(player::SceneObject& object);
};

}  // namespace OrvelHot
