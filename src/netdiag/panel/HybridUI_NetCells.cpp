/*
 * Writes the list's texts and positions its cells, leaving a missing label alone. Titles and row
 * names get their colour here, whereas a state text arrives with its markup from TestStateItem, so
 * colouring it again would nest the tags.
 */
#include "netdiag/panel/HybridUI_NetCells.h"

#include "netdiag/model/HybridNetTestUtility.h"
#include "ui/Label.h"

namespace OrvelHybrid {

void HybridUI_NetCellBase::UpdateHeight(float height) {
  player::Vector3 p = Object().LocalPosition();
  Object().SetLocalPosition({p.x, height, 0});
}

void HybridUI_NetCellBase::SetActive(bool show) {
  Object().SetActive(show);
}

void HybridUI_NetTitleItem::SetTitle(const std::string& title) {
  if (labelTitle) labelTitle->SetText(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Title, title));
}

void HybridUI_NetInfoItem::SetTestName(const std::string& name) {
  if (lblName) lblName->SetText(HybridNetTestUtility::GetNetColorStr(ENetStrColor::Cell, name));
}

void HybridUI_NetInfoItem::SetTestState(const std::string& text) {
  if (lblState) lblState->SetText(text);
}

}  // namespace OrvelHybrid
