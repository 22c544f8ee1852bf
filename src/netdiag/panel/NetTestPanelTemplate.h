#pragma once
// The object templates of the network diagnosis panel, built in code:
//  - "HybridUI_NetTestPanel": a panel (depth 30) with the entry button ("BtnOpen", captioned by
//    btnTxt); the body "UIContent", a panel above it (depth 31) with the tip label, a scroll
//    view over the cell table and the Start, Stop and Close buttons; the backdrop "UIBackGround".
//    The four buttons call the panel's click operations.
//  - "HybridUI_NetTitleItem", "HybridUI_NetInfoItem" and "HybridUI_NetSpaceItem": a title cell,
//    a row cell (name and state labels) and the spacer after a test's rows.
// Main thread only.
namespace player {
class Engine;
}

namespace OrvelHybrid {

void RegisterNetTestPanelTemplates(player::Engine& engine);

}  // namespace OrvelHybrid
