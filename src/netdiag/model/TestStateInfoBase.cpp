/*
 * Keeps a test's rows and applies state changes through each row's own setter, which refuses to
 * alter a final row. Single results tell UpdateGameUI, while bulk changes leave the refresh to the
 * caller. IsOver is what the panel's routines wait on before moving to the next test.
 */
#include "netdiag/model/TestStateInfoBase.h"

#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

std::function<void()> TestStateInfoBase::UpdateGameUI;

void TestStateInfoBase::TellUpdate() {
  // A copy: the callback may replace itself.
  if (auto update = UpdateGameUI) update();
}

std::string TestStateInfoBase::GetItemName(int /*index*/) const {
  return "";
}

void TestStateInfoBase::DoStopTestByPlayer() {
  for (auto& item : stateItems) item.SetTestState(ENetTestState::INTERRUPT);
}

bool TestStateInfoBase::IsOver() const {
  for (const auto& item : stateItems)
    if (IsOpenState(item.State)) return false;
  return true;
}

void TestStateInfoBase::SetTestResult(int id, int ret) {
  SetTestResult(id, ret == 1 ? ENetTestState::SUCCESS : ENetTestState::FAILED);
}

void TestStateInfoBase::SetTestResult(int id, ENetTestState state) {
  if (!IsRow(id)) return;
  stateItems[static_cast<std::size_t>(id)].SetTestState(state);
  TellUpdate();
}

void TestStateInfoBase::SetAllItemsState(ENetTestState state) {
  for (auto& item : stateItems) item.SetTestState(state);
}

// Writes the fields directly, because SetTestState would leave final rows as they are.
void TestStateInfoBase::ResetTargetInfo() {
  for (auto& item : stateItems) {
    item.State = ENetTestState::DEFAULT;
    item.StateStr = "";
  }
}

void TestStateInfoBase::AddPrepareItem() {
  stateItems.clear();
  stateItems.push_back(TestStateItem{HybridNetTestUtility::GetNetTestStateStr(ENetTestState::PREPARE), "",
                                     ENetTestState::PREPARE});
}

void TestStateInfoBase::AddNoDataItem() {
  stateItems.clear();
  // FAILED is final, so this row counts as over and a later TESTING or INTERRUPT does not change
  // it.
  stateItems.push_back(TestStateItem{HybridNetTestUtility::StrNoData, "", ENetTestState::FAILED});
}

}  // namespace OrvelHybrid
