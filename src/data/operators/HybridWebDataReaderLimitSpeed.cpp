/*
 * Downloads with one GET per attempt and polls it, waiting longer between polls when bytes came in
 * faster than the set rate. The loop ends once the request is done or the deadline has passed.
 * Only then is a running request aborted and the result read.
 */
#include "data/operators/HybridWebDataReaderLimitSpeed.h"

#include <algorithm>
#include <limits>

#include "data/operators/WebRequestTimeout.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

// ExceedBytesToSecond is the 0.2 second interval divided by the limit; a limit of 0 or less gives
// 0 and so avoids the division.
HybridWebDataReaderLimitSpeed::HybridWebDataReaderLimitSpeed(std::string pathToFile, std::string dataMD5,
                                                             int retryCount, float timeout, bool checkInput,
                                                             int maxBytesPerSecond)
    : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput),
      MaxBytesPerSecond(maxBytesPerSecond),
      ExceedBytesToSecond(maxBytesPerSecond > 0 ? 0.2f / static_cast<float>(maxBytesPerSecond) : 0.0f) {}

player::Routine HybridWebDataReaderLimitSpeed::DoLoadFile() {
  auto request = player::WebRequest::Get(PathToFile);
  request->SetTimeout(RequestTimeoutFor(Timeout));
  request->SetMaxBodyBytes(MaxBodyBytes);
  // A count left from an earlier attempt could make the first unsigned difference wrap.
  _lastDownloadedBytes = 0;
  request->Send();
  while (!request->IsDone() && Now() <= Deadline()) {
    co_await _WAIT_DELTA();
    const std::uint64_t downloaded = request->DownloadedBytes();
    const std::uint64_t perSecond = (downloaded - _lastDownloadedBytes) * 5;
    // The rate is a 32-bit value; a larger one saturates instead of wrapping.
    const int rate = perSecond > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                         ? std::numeric_limits<int>::max()
                         : static_cast<int>(perSecond);
    _lastDownloadedBytes = downloaded;
    // With a limit of 100000, 30000 bytes in one interval give a rate of 150000; the excess of
    // 50000 times 0.000002 is 0.1 second more, and 30000 bytes in 0.3 seconds is the limit again.
    if (MaxBytesPerSecond > 0 && rate > MaxBytesPerSecond) {
      // The extra wait ends at the deadline at the latest.
      const float extra = ExceedBytesToSecond * static_cast<float>(rate - MaxBytesPerSecond);
      const float left = Deadline() - Now();
      if (left > 0) co_await player::WaitForSeconds{std::min(extra, left)};
    }
  }
  AbortIfRunning(*request);
  if (request->Result() == player::WebRequestResult::Success) {
    _data = MakeBlock(request->TakeData());
  } else if (request->BodyOverLimit()) {
    Fail(request->Error());
  } else {
    Log("request failed: " + request->Error());
  }
  SafeDispose(request, [&request] { request->Abort(); });
}

}  // namespace OrvelHybrid
