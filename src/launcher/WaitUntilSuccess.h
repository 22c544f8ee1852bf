#pragma once
// The retry runner: builds fresh data operators cycle after cycle, with more attempts and more
// time each cycle, until one passes its checker or the choice callback says stop. Operators of a
// cycle run strictly one after another. Main thread only.
//
// Besides Run with its eight arguments, a thin call form: the wanted limits by name in a
// RetryLimits (its defaults are the floors nearly every caller wants), Operators() for the usual
// getter that builds T from fixed inputs, and RunForPassed, whose value is the operator that
// passed (none when the choice callback stopped the run), so a step takes its result from there.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "player/Routine.h"

namespace OrvelHybrid {

// The wanted limits of a runner; each is raised to the runner's floor (3 attempts, 30 seconds,
// +2 and +10 per cycle, 3 operators per cycle).
struct RetryLimits {
  int operationRetry = -1;
  int operationTimeout = -1;
  int retryGrowth = 0;
  int timeoutGrowth = 0;
  int workerCount = -1;
};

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

  // T(inputs..., retry attempts, timeout seconds, input check on). A constructor that throws (no
  // data key configured, say) gives none, which the runner counts as a skipped slot.
  template <class... Inputs>
  static std::shared_ptr<T> Build(int retry, int timeout, const Inputs&... inputs) {
    try {
      return std::make_shared<T>(inputs..., retry, static_cast<float>(timeout), true);
    } catch (...) {
      return nullptr;  // an operator that cannot be built counts as a failed one
    }
  }
  // The getter that builds every operator from the same inputs.
  template <class... Inputs>
  static OperatorGetter Operators(Inputs... inputs) {
    return
        [... inputs = std::move(inputs)](int retry, int timeout) { return Build(retry, timeout, inputs...); };
  }

  // Run with the limits by name.
  static player::Routine Run(OperatorGetter operatorGetter, ResultChecker resultChecker,
                             ChooseFinishOrNot chooseFinishOrNot, RetryLimits limits = {}) {
    return Run(std::move(operatorGetter), std::move(resultChecker), std::move(chooseFinishOrNot),
               limits.operationRetry, limits.operationTimeout, limits.retryGrowth, limits.timeoutGrowth,
               limits.workerCount);
  }

  // Run, giving the operator that passed its checker; none when the choice callback ended the run.
  static player::ValueRoutine<std::shared_ptr<T>> RunForPassed(OperatorGetter operatorGetter,
                                                               ResultChecker resultChecker,
                                                               ChooseFinishOrNot chooseFinishOrNot,
                                                               RetryLimits limits = {}) {
    // Only the runner owns an operator while it runs, so one that failed is released as before.
    std::weak_ptr<T> built;
    std::shared_ptr<T> passed;
    co_await Run(
        [&built, &operatorGetter](int retry, int timeout) {
          std::shared_ptr<T> worker = operatorGetter(retry, timeout);
          built = worker;
          return worker;
        },
        [&built, &passed, &resultChecker](T& worker) {
          const bool ok = !resultChecker || resultChecker(worker);
          if (ok) passed = built.lock();
          return ok;
        },
        std::move(chooseFinishOrNot), limits);
    co_return passed;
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
