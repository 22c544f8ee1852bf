/*
 * Builds one open row per SSO base URL, named by host or by the description and a number from 1.
 * Whether testUrls is set decides, at construction and at reset, between real rows and the "No
 * Valid Data" row.
 */
#include "netdiag/model/NetSSOTestInfo.h"

#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

NetSSOTestInfo::NetSSOTestInfo(ENetTestType testType, std::optional<std::vector<std::string>> urls,
                               const std::string& desc) {
  TestName = desc;
  netTestType = testType;
  // An empty list becomes none, so later code can test testUrls alone and rely on at least one
  // URL.
  if (urls && urls->empty()) urls.reset();
  testUrls = std::move(urls);
  if (!testUrls) {
    AddNoDataItem();
  } else {
    for (std::size_t i = 0; i < testUrls->size(); ++i)
      stateItems.push_back(
          TestStateItem{HybridNetTestUtility::GetUrlName((*testUrls)[i], desc + std::to_string(i + 1)), "",
                        ENetTestState::DEFAULT});
  }
  netTestState = ENetTestState::DEFAULT;
}

std::string NetSSOTestInfo::GetItemName(int index) const {
  if (!IsRow(index)) return "";
  return stateItems[static_cast<std::size_t>(index)].Name;
}

void NetSSOTestInfo::ResetTargetInfo() {
  if (testUrls) {
    TestStateInfoBase::ResetTargetInfo();
  } else {
    AddNoDataItem();
  }
}

}  // namespace OrvelHybrid
