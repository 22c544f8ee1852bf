#pragma once
// The model of one diagnosis test: its rows and the rules by which they change. A row goes from
// open to final once; the setters never overwrite a final row, only a reset brings it back.
//
// Main thread only. Results that arrive on other threads (SSO probes, the script layer's
// game-server test) are posted to the main thread before they reach a model.
#include <functional>
#include <string>
#include <vector>

#include "netdiag/model/NetTestEnums.h"
#include "netdiag/model/TestStateItem.h"

namespace OrvelHybrid {

class TestStateInfoBase {
 public:
  // Told after row changes; the panel sets it to mark itself for a refresh in its next frame.
  static std::function<void()> UpdateGameUI;

  virtual ~TestStateInfoBase() = default;

  ENetTestType netTestType = ENetTestType::DNSCheckTest;
  ENetTestState netTestState = ENetTestState::DEFAULT;
  std::function<void(TestStateInfoBase&)> stateCall;  // starts the test; set by the panel
  std::string TestName;
  std::vector<TestStateItem> stateItems;

  virtual void UpdateInfoState(ENetTestState state) { netTestState = state; }
  virtual std::string GetItemName(int index) const;
  // Every open row becomes INTERRUPT.
  virtual void DoStopTestByPlayer();
  // No row is open (true without rows).
  virtual bool IsOver() const;
  // Row `id`, if open, becomes SUCCESS when `ret` is 1 and FAILED otherwise; UpdateGameUI is told
  // whenever `id` is a row, also when the row was final already.
  virtual void SetTestResult(int id, int ret);
  virtual void SetTestResult(int id, ENetTestState state);
  // Every open row takes the state; UpdateGameUI is not told.
  virtual void SetAllItemsState(ENetTestState state);
  // Every row back to DEFAULT without its state text.
  virtual void ResetTargetInfo();

  // The rows become a single row: the coloured "Preparing" text in state PREPARE.
  void AddPrepareItem();
  // The rows become a single row "No Valid Data" in state FAILED.
  void AddNoDataItem();

 protected:
  static void TellUpdate();
  bool IsRow(int id) const { return id >= 0 && id < static_cast<int>(stateItems.size()); }
};

}  // namespace OrvelHybrid
