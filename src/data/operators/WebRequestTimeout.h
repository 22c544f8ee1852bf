#pragma once
// How a web operator bounds each of its requests by its time limit, so that no request outlives
// the operator, whatever the server does (answers slowly, never answers, accepts and goes quiet):
//   - the request's own time-out is the operator's Timeout rounded to the nearest whole second,
//     halves up (29.5 gives 30, 29.4 gives 29), and at least 1 second, the least a request can
//     have, so a Timeout under 0.5 still gives one;
//   - while the request runs, the operator looks at its Deadline (real time) and ends a request
//     still running after it with an abort, which reads as a connection error (code 2).
// Main thread only, like the operators.
#include <cmath>
#include <functional>
#include <memory>

#include "player/Routine.h"

namespace player {
class WebRequest;
}

namespace OrvelHybrid {

// Timeout rounded to whole seconds, halves up; 0 below 0.5.
inline int RequestTimeoutSeconds(float timeout) {
  if (!(timeout >= 0.5f)) return 0;
  double rounded = std::floor(static_cast<double>(timeout) + 0.5);
  return rounded > 2147483647.0 ? 2147483647 : static_cast<int>(rounded);
}

// The time-out a web operator gives each request: the rounded Timeout, at least 1 second.
inline int RequestTimeoutFor(float timeout) {
  const int seconds = RequestTimeoutSeconds(timeout);
  return seconds > 0 ? seconds : 1;
}

// Waits, testing once per frame, until the (sent) request is done or real time is later than
// `deadline`; no wait at all when it is done already. `eachFrame`, when given, runs at every test
// (a reader reports the bytes received with it).
player::Routine WaitForRequest(std::shared_ptr<player::WebRequest> request, float deadline,
                               std::function<void()> eachFrame = {});

// Aborts the request if it still runs: the end of a request its time limit cut short.
void AbortIfRunning(player::WebRequest& request);

}  // namespace OrvelHybrid
