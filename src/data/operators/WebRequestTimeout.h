#pragma once
// A web operator's time limit as the whole-second time-out of one request: rounded to the nearest
// second with halves rounded up (29.5 gives 30, 29.4 gives 29); below 0.5 the request gets none.
#include <cmath>

namespace OrvelHybrid {

inline int RequestTimeoutSeconds(float timeout) {
  if (!(timeout >= 0.5f)) return 0;
  double rounded = std::floor(static_cast<double>(timeout) + 0.5);
  return rounded > 2147483647.0 ? 2147483647 : static_cast<int>(rounded);
}

}  // namespace OrvelHybrid
