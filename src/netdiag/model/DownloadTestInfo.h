#pragma once
// The download test's model: one row per download URL (a CDN root with its trailing separators cut
// and the probe path appended) and the measured speed of each. Without URLs it shows the
// "No Valid Data" row. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "netdiag/model/TestStateInfoBase.h"

namespace OrvelHybrid {

class DownloadTestInfo : public TestStateInfoBase {
 public:
  static constexpr float BaseSize = 1024;  // bytes per KiB of the speed

  DownloadTestInfo(ENetTestType testType, const std::optional<std::vector<std::string>>& urls,
                   const std::string& extra, const std::string& desc);

  std::optional<std::vector<std::string>> testUrls;
  std::vector<float> downloadSpeed;  // KiB/s per URL; -1 until measured

  void SetTestUrls(const std::optional<std::vector<std::string>>& urls, const std::string& extra);
  // Row i → TESTING; UpdateGameUI is told (twice when i is a row).
  void SetUrlIsTesting(int i);
  // `ticks` (100 ns, at least one counted) to move `bytes`: the speed in KiB/s, shown as the row's
  // state text " 1.00Kb/s" (two decimals, "." as separator).
  void SetDownloadTime(int index, std::int64_t ticks, std::size_t bytes);
  void ResetTargetInfo() override;

  // The speed text of `kibPerSecond`: a space, at least one integer digit, two decimals, "Kb/s".
  static std::string SpeedText(float kibPerSecond);
};

}  // namespace OrvelHybrid
