/*
 * Chooses a row's shown text, with a set state text taking precedence over the state word, and
 * guards final states against later changes.
 */
#include "netdiag/model/TestStateItem.h"

#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

std::string TestStateItem::GetStateStr() const {
  if (!StateStr.empty()) return HybridNetTestUtility::GetNetColorStr(ENetStrColor::Normal, StateStr);
  if (State == ENetTestState::PREPARE) return "";
  return HybridNetTestUtility::GetNetTestStateStr(State);
}

void TestStateItem::SetTestState(ENetTestState state) {
  if (IsOpenState(State)) State = state;
}

}  // namespace OrvelHybrid
