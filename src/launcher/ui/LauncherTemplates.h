#pragma once
// The object templates of the launcher's dialogs, built in code:
//  - "HybridUI_MessageBox": a panel with a message label ("Message") and a button grid
//    ("ButtonGrid"); its buttons come from the "HybridUI_Button" template.
//  - "HybridUI_Button": a background sprite, a caption label ("Label"), a collider and a
//    button whose click calls OnButtonClick of the message box the button sits in.
//  - the network diagnosis panel's templates (netdiag/panel/NetTestPanelTemplate.h).
// After registration `engine.Instantiate("HybridUI_MessageBox", uiRoot)` gives a working box,
// ready for Init. Main thread only.
namespace player {
class Engine;
}

namespace OrvelHybrid {

void RegisterLauncherTemplates(player::Engine& engine);

}  // namespace OrvelHybrid
