#pragma once
// The retry runner: builds fresh data operators cycle after cycle, with more attempts and more
// time each cycle, until one passes its checker or the choice callback says stop. Operators of a
// cycle run strictly one after another. Main thread only.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "player/Routine.h"

namespace OrvelHybrid {

template <class T>
class WaitUntilSuccess {
 public:
  static constexpr int _MIN_RETRY_COUNT = 3;
  static constexpr int _MIN_TIMEOUT = 30;

  using OperatorGetter = std::function<std::shared_ptr<T>(int retry, int timeout)>;
  using ResultChecker = std::function<bool(T&)>;
  using ChooseFinishOrNot =
      std::function<void(const std::string& error, std::function<void(bool finish)> callback)>;

  static const player::WaitForSeconds& _GENERAL_SPAN() {
    static const player::WaitForSeconds span{0.2f};
    return span;
  }

  // The caller runs the routine to its end and reads what its own callbacks stored.
  static player::Routine Run(OperatorGetter operatorGetter, ResultChecker resultChecker,
                             ChooseFinishOrNot chooseFinishOrNot, int operationRetry, int operationTimeout,
                             int retryGrowth, int timeoutGrowth, int workerCount) {
    // keepTrying is shared with the choice callback, which may outlive this routine in a dialog.
    auto keepTrying = std::make_shared<bool>(true);
    bool success = false;
    int r = std::max(operationRetry, _MIN_RETRY_COUNT);
    int t = std::max(operationTimeout, _MIN_TIMEOUT);
    const int rg = std::max(retryGrowth, 2);
    const int tg = std::max(timeoutGrowth, 10);
    const int wCount = std::max(workerCount, 3);
    std::optional<std::string> error;

    while (*keepTrying) {
      int wc = wCount;
      error = "";
      while (!success && wc >= 1) {
        std::shared_ptr<T> worker = operatorGetter(r, t);
        if (worker) {
          co_await worker->Operation();
          if (worker->Success()) {
            if (resultChecker) {
              try {
                success = resultChecker(*worker);
              } catch (...) {
                success = false;
              }
            } else {
              success = true;
            }
            error = worker->Error();
          }
        }
        worker.reset();
        --wc;
      }
      if (success) {
        *keepTrying = false;
      } else if (chooseFinishOrNot) {
        auto chooseFinish = std::make_shared<bool>(false);
        chooseFinishOrNot(error.value_or(""), [keepTrying, chooseFinish](bool finish) {
          *keepTrying = !finish;
          *chooseFinish = true;
        });
        co_await player::WaitUntil([chooseFinish] { return *chooseFinish; });
      }
      if (*keepTrying) {
        r += rg;
        t += tg;
        co_await _GENERAL_SPAN();
        error.reset();
      }
    }
  }
};

}  // namespace OrvelHybrid
