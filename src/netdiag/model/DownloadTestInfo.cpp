/*
 * Keeps the URLs of a download test together with a speed and a display row for each. SetTestUrls
 * builds the three lists in step, so one index serves them all; SetDownloadTime then turns a
 * measured time and size into a speed and writes its text into the row. Without URLs the speeds
 * are empty and AddNoDataItem is used instead of URL rows.
 */
#include "netdiag/model/DownloadTestInfo.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

DownloadTestInfo::DownloadTestInfo(ENetTestType testType, const std::optional<std::vector<std::string>>& urls,
                                   const std::string& extra, const std::string& desc) {
  netTestType = testType;
  TestName = desc;
  SetTestUrls(urls, extra);
  netTestState = ENetTestState::DEFAULT;
}

void DownloadTestInfo::SetTestUrls(const std::optional<std::vector<std::string>>& urls,
                                   const std::string& extra) {
  if (!urls || urls->empty()) {
    testUrls.reset();
    downloadSpeed.clear();
    AddNoDataItem();
    return;
  }
  std::vector<std::string> stored;
  // Taken by value, so trimming leaves the caller's list alone. The trailing slashes go so that a
  // base "host//" with the extra "/file" gives "host/file".
  for (std::string url : *urls) {
    while (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
    stored.push_back(url + extra);
  }
  testUrls = stored;
  // -1 marks a URL without a measured speed; a download of 0 bytes gives 0 instead.
  downloadSpeed.assign(stored.size(), -1.0f);
  stateItems.clear();
  for (std::size_t i = 0; i < stored.size(); ++i)
    stateItems.push_back(
        TestStateItem{HybridNetTestUtility::GetUrlName(stored[i], TestName + std::to_string(i + 1)), "",
                      ENetTestState::DEFAULT});
}

void DownloadTestInfo::SetUrlIsTesting(int i) {
  if (IsRow(i)) SetTestResult(i, ENetTestState::TESTING);
  TellUpdate();
}

void DownloadTestInfo::SetDownloadTime(int index, std::int64_t ticks, std::size_t bytes) {
  if (index < 0 || index >= static_cast<int>(downloadSpeed.size())) return;
  // Ten million ticks make a second, so 20,000,000 ticks are 2 seconds. Counting at least one tick
  // keeps a zero or negative time from reaching the division.
  const double seconds = static_cast<double>(std::max<std::int64_t>(ticks, 1)) / 1e7;
  const float speed = static_cast<float>((static_cast<double>(bytes) / BaseSize) / seconds);
  downloadSpeed[static_cast<std::size_t>(index)] = speed;
  if (IsRow(index)) stateItems[static_cast<std::size_t>(index)].StateStr = SpeedText(speed);
}

std::string DownloadTestInfo::SpeedText(float kibPerSecond) {
  // Room enough for the largest finite float: 39 digits, the point and two decimals.
  char digits[64];
  // Unlike printf, to_chars ignores the locale, so 1.5 is " 1.50Kb/s" everywhere.
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(kibPerSecond),
                                       std::chars_format::fixed, 2);
  if (ec != std::errc()) return " 0.00Kb/s";
  return " " + std::string(digits, end) + "Kb/s";
}

void DownloadTestInfo::ResetTargetInfo() {
  if (testUrls && !testUrls->empty()) {
    TestStateInfoBase::ResetTargetInfo();
  } else {
    AddNoDataItem();
  }
}

}  // namespace OrvelHybrid
