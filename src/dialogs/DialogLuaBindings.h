#pragma once
// The dialogs and the shell for Lua scripts: an extension of the base library's bind function
// (BaseLuaBindings), added by Register at start-up, before the Lua state starts.
//
//   UICommon.ShowMessageBox(title, button1Text, callBack1, button2Text, callBack2,
//                           showContactOfficial, timeDuration, feedbackStr) -> the box's object
//       callBack1/2: a function taking the box's object, or nil; button2Text nil: one button;
//       timeDuration beyond an int's range is held at its ends
//   UICommon.ShowToast(message)
//   UICommon.Instantiate(templateName) -> object   a copy of the bundle manager's template
//   MessageBox.Close(box)                          a box closed or gone already: nothing happens
//   GameUI.LoadResVersion(text), GameUI.SetUID(text), GameUI.ShowAgeLimitTips(),
//   GameUI.ShowCleanUpBundleUI(), GameUI.Destroy()  -> false when there is no overlay
//
// What the dialog service raises (a missing template, say) becomes a Lua error in the calling
// script. A callback runs in the state it came from; once that state is destroyed (a repair) it
// does nothing. Main thread only.
namespace script {
class LuaState;
}

namespace OrvelHot {

class DialogLuaBindings {
 public:
  // Adds Bind to the base library's bind function (idempotent).
  static void Register();
  static void Bind(script::LuaState& state);
};

}  // namespace OrvelHot
