#pragma once
// The game-server test's model: one row per game-server address; the test itself is the script
// layer's (HybridNetTestUtility::StartRPCNetTest). Without addresses it shows the "No Valid Data"
// row. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "netdiag/model/TestStateInfoBase.h"

namespace OrvelHybrid {

class GameServerTestInfo : public TestStateInfoBase {
 public:
  GameServerTestInfo(ENetTestType testType, const std::optional<std::vector<std::string>>& urls,
                     const std::string& desc);

  std::optional<std::vector<std::string>> testUrls;

  void SetTestItem(const std::optional<std::vector<std::string>>& urls);
  // Open rows → INTERRUPT, then the script layer's test is stopped.
  void DoStopTestByPlayer() override;
  void ResetTargetInfo() override;
};

}  // namespace OrvelHybrid
