#pragma once
// The panel's holder of one test type and its model (none when the test has no model).
// Main thread only.
#include <memory>

#include "netdiag/model/NetTestEnums.h"
#include "netdiag/model/TestStateInfoBase.h"

namespace OrvelHybrid {

struct NetTestStateGatherInfo {
  std::shared_ptr<TestStateInfoBase> targetInfo;
  ENetTestType curType = ENetTestType::DNSCheckTest;

  void AddStateInfo(std::shared_ptr<TestStateInfoBase> info) { targetInfo = std::move(info); }
  TestStateInfoBase* GetCurStateInfo() const { return targetInfo.get(); }
  void DoInterrupt() {
    if (targetInfo) targetInfo->DoStopTestByPlayer();
  }
  void ResetData() {
    if (targetInfo) targetInfo->ResetTargetInfo();
  }
};

}  // namespace OrvelHybrid
