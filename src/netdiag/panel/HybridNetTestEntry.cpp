// HybridNetTestUtility's show and hide of the panel's entry: the model declares them, the panel
// defines them, so the model never includes the panel.
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"

namespace OrvelHybrid {

void HybridNetTestUtility::ShowNetTestBtn(int type) {
  HybridUI_NetTestPanel::ShowEntry(static_cast<ENetTestPanelType>(type));
}

void HybridNetTestUtility::HideNetTestBtn() {
  HybridUI_NetTestPanel::Hide();
}

}  // namespace OrvelHybrid
