/*
 * Runs an operator's attempts one after another and records a single outcome. Operation() awaits
 * the subclass's OperationAction() in a loop until _finish is set, either by the attempt through
 * Succeed() or Fail(), or by the loop itself through Fail(). An attempt that returns without
 * calling either counts as used up and leads to the next.
 */
#include "data/operators/HybridDataOperator.h"

#include "data/util/Format.h"
#include "player/Engine.h"

namespace OrvelHybrid {

namespace {
HybridDataOperator::LogSink& Sink() {
  static HybridDataOperator::LogSink sink;
  return sink;
}
}  // namespace

// The deadline is fixed here from the parameter, so changing Timeout later does not move it.
HybridDataOperator::HybridDataOperator(int retryCount, float timeout, bool checkInput)
    : RetryCount(retryCount), Timeout(timeout), CheckInput(checkInput), _deadline(Now() + timeout) {}

const player::WaitForSeconds& HybridDataOperator::_WAIT_DELTA() {
  static const player::WaitForSeconds wait{0.2f};
  return wait;
}

void HybridDataOperator::SetLogSink(LogSink sink) {
  Sink() = std::move(sink);
}

float HybridDataOperator::Now() {
  return player::Engine::Current().RealtimeSinceStartup();
}

player::Routine HybridDataOperator::Operation() {
  if (_finish) co_return;
  if (CheckInput) DoCheckInput();
  int attempt = 1;
  while (!_finish) {
    Log(OrvelHot::Format("Start RetryCount={0} Timeout={1}", RetryCount, Timeout));
    co_await OperationAction();
    if (!_finish) {
      // With RetryCount 3, the third fruitless attempt raises the counter to 4 and ends the loop;
      // with 0 and no input check, one attempt still runs.
      ++attempt;
      if (attempt > RetryCount)
        Fail(OrvelHot::Format("Operation failed, max retry reached :{0}", RetryCount));
      // Looked at only between attempts, so an attempt has to bound its own waits with Deadline().
      if (Now() > _deadline && !_finish) Fail("Operation failed, timeout");
    }
  }
}

void HybridDataOperator::DoCheckInput() {
  const std::string text =
      OrvelHot::Format("CheckInput failed, maxRetryCount = {0}, smaller than 1", RetryCount);
  if (RetryCount <= 0 && !_finish) Fail(text);
  if (Now() > _deadline && !_finish) Fail("CheckInput failed, already timeout");
}

void HybridDataOperator::Fail(const std::string& err) {
  if (_finish) return;
  _finish = true;
  _error = err;
  _finishTime = Now();
  Log("Operation failed, error=" + err);
}

void HybridDataOperator::Succeed() {
  if (_finish) return;
  _finish = true;
  _success = true;
  _finishTime = Now();
  Log("Operation success");
}

void HybridDataOperator::CheckFail(bool fail, const std::string& message) {
  if (fail && !_finish) Fail(message);
}

void HybridDataOperator::Log(const std::string& log) const {
  if (Sink()) Sink()(LogTag(), log, false);
}

void HybridDataOperator::LogError(const std::string& log) const {
  if (Sink()) Sink()(LogTag(), log, true);
}

}  // namespace OrvelHybrid
