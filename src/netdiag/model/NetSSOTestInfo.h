#pragma once
// The SSO test's model: one row per SSO base URL, named by its host. Without a list (the script
// layer gave none, or an empty one) it shows the "No Valid Data" row, also after a reset.
// Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "netdiag/model/TestStateInfoBase.h"

namespace OrvelHybrid {

class NetSSOTestInfo : public TestStateInfoBase {
 public:
  NetSSOTestInfo(ENetTestType testType, std::optional<std::vector<std::string>> urls,
                 const std::string& desc);

  // The SSO base URLs; none when there is no list.
  std::optional<std::vector<std::string>> testUrls;

  std::string GetItemName(int index) const override;
  void ResetTargetInfo() override;
};

}  // namespace OrvelHybrid
