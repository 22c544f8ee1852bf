#pragma once
// The base library's own bind function, for a bind list (GlobalBridge::GetBindList_*): it gives
// Lua scripts the switchable log and the bridge accessors meant for Lua.
//
//   Logger.Log(text), Logger.LogWarning(text), Logger.LogError(text)   written while the log's
//                                                                      debug switch is on
//   GlobalBridge.Lua_ArabDisplay() -> boolean
//   GlobalBridge.SetLua_ArabDisplay(boolean)
//   GlobalBridge.Lua_GetSHA256Hash(text) -> text
//
// and the dialogs and the shell:
//
//   UICommon.ShowMessageBox(title, button1Text, callBack1, button2Text, callBack2,
//                           showContactOfficial, timeDuration, feedbackStr) -> the box's object
//       callBack1/2: a function taking the box's object, or nil; button2Text nil: one button
//   UICommon.ShowToast(message)
//   UICommon.Instantiate(templateName) -> object   a copy of the bundle manager's template
//   MessageBox.Close(box)                          a box closed or gone already: nothing happens
//   GameUI.LoadResVersion(text), GameUI.SetUID(text), GameUI.ShowAgeLimitTips(),
//   GameUI.ShowCleanUpBundleUI(), GameUI.Destroy()  -> false when there is no overlay
//
// What the dialog service raises (a missing template, say) becomes a Lua error in the calling
// script. A callback runs in the state it came from; once that state is destroyed (a repair) it
// does nothing.
// Lua_BilinearScaleTexture is left out: textures do not cross into Lua. Arguments that are no
// text are written as Lua's tostring would for numbers and booleans, and as their type name
// otherwise. Main thread only, like every bind function.
struct lua_State;

class BaseLuaBindings {
 public:
  // Throws std::invalid_argument for a handle that is not of one of our states.
  static void Bind(lua_State* L);
};
