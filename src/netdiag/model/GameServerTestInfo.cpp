/*
 * Holds the rows of the game-server test, one per address, or a single "No Valid Data" row without
 * addresses. The constructor and reset choose between the two by testUrls.
 */
#include "netdiag/model/GameServerTestInfo.h"

#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

GameServerTestInfo::GameServerTestInfo(ENetTestType testType,
                                       const std::optional<std::vector<std::string>>& urls,
                                       const std::string& desc) {
  // TestName comes before SetTestItem, which builds fallback names from it, such as "GameServer1"
  // for the first address.
  netTestType = testType;
  TestName = desc;
  SetTestItem(urls);
  netTestState = ENetTestState::DEFAULT;
}

void GameServerTestInfo::SetTestItem(const std::optional<std::vector<std::string>>& urls) {
  if (!urls || urls->empty()) {
    testUrls.reset();
    AddNoDataItem();
    return;
  }
  testUrls = urls;
  stateItems.clear();
  for (std::size_t i = 0; i < urls->size(); ++i)
    stateItems.push_back(
        TestStateItem{HybridNetTestUtility::GetUrlName((*urls)[i], TestName + std::to_string(i + 1)), "",
                      ENetTestState::DEFAULT});
  TellUpdate();
}

void GameServerTestInfo::DoStopTestByPlayer() {
  TestStateInfoBase::DoStopTestByPlayer();
  // The rows are already INTERRUPT here, so a late result cannot change them.
  HybridNetTestUtility::StopRPCNetTest();
}

void GameServerTestInfo::ResetTargetInfo() {
  if (testUrls && !testUrls->empty()) {
    TestStateInfoBase::ResetTargetInfo();
  } else {
    AddNoDataItem();
  }
}

}  // namespace OrvelHybrid
