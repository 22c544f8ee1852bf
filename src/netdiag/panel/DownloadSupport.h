#pragma once
// The bookkeeping of the download test's current download: the URL, the wait (4 s of unscaled
// frame time, however fast the text arrives), the text and the two time stamps in UTC ticks.
// Main thread only.
#include <string>

namespace OrvelHybrid {

struct DownloadSupport {
  explicit DownloadSupport(std::string url) : markStrUrl(std::move(url)) { Reset(); }

  bool downloading = false;
  bool downloadSuccess = false;  // only ever cleared; success is judged by ResultString
  std::string markStrUrl;
  float checkTime = 4;
  float CurTime = 0;
  std::string ResultString;
  double timestampStart = -1;
  double timestampComplete = -1;

  void SetNewUrl(std::string url) {
    markStrUrl = std::move(url);
    Reset();
  }
  void Reset() {
    downloading = false;
    downloadSuccess = false;
    timestampStart = -1;
    timestampComplete = -1;
    CurTime = 0;
    ResultString = "";
  }
  // While downloading: counts the frame time; past checkTime the wait ends.
  void CheckTimeCount(float deltaTime) {
    if (!downloading) return;
    CurTime += deltaTime;
    if (CurTime > checkTime) {
      downloading = false;
      downloadSuccess = false;
    }
  }
  // Ticks from the start to the text's arrival; -1 before it arrived.
  double GetDownloadTime() const { return timestampComplete < 0 ? -1 : timestampComplete - timestampStart; }
};

}  // namespace OrvelHybrid
