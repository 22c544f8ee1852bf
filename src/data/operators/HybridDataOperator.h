#pragma once
// The data operator: a one-shot, retrying, time-limited byte-block operation.
//
// A caller builds an operator with its inputs and three settings (attempts, seconds, input check),
// runs its Operation() routine to the end on the main thread and then reads Finish(), Success(),
// Error() and the result of the concrete class. The time limit counts from construction on real
// time and covers all attempts. The first Fail() or Succeed() decides the outcome. All members are
// used on the main thread only; worker tasks started by subclasses own their inputs and outputs
// (see player/WorkerPool.h for the rule on tasks that outlive their time limit).
#include <functional>
#include <optional>
#include <string>

#include "player/Routine.h"

namespace OrvelHybrid {

class HybridDataOperator {
 public:
  virtual ~HybridDataOperator() = default;
  HybridDataOperator(const HybridDataOperator&) = delete;
  HybridDataOperator& operator=(const HybridDataOperator&) = delete;

  // The attempt loop. Ends once Finish() is true; on a finished operator it ends at once.
  player::Routine Operation();

  bool Finish() const { return _finish; }
  bool Success() const { return _success; }
  // Null until Fail().
  const std::optional<std::string>& Error() const { return _error; }
  float FinishTime() const { return _finishTime; }
  float Deadline() const { return _deadline; }

  int RetryCount;
  float Timeout;
  bool CheckInput;

  // The one shared 0.2-second poll interval of the web operators.
  static const player::WaitForSeconds& _WAIT_DELTA();

  // Releases a resource held by an owning pointer without ever throwing: nothing for null;
  // otherwise the pre-dispose action runs (its failure swallowed), then the resource is released.
  template <class P>
  static void SafeDispose(P& disposable, const std::function<void()>& preDispose = {}) noexcept {
    if (!disposable) return;
    if (preDispose) {
      try {
        preDispose();
      } catch (...) {
        // A failed pre-dispose step must not keep the resource from its release.
      }
    }
    try {
      disposable.reset();
    } catch (...) {
      // Releasing never throws to the caller; a failed release has nowhere to go.
    }
  }

  // Where the diagnostic texts of every operator go; none by default, so they are composed and
  // dropped. The desktop player may set one to show them.
  using LogSink = std::function<void(const std::string& tag, const std::string& text, bool error)>;
  static void SetLogSink(LogSink sink);

  // Real time now, as the operators measure it.
  static float Now();

 protected:
  HybridDataOperator(int retryCount, float timeout, bool checkInput);

  virtual std::string LogTag() const = 0;
  virtual player::Routine OperationAction() = 0;
  // Every override first calls the base version, then checks only while !Finish().
  virtual void DoCheckInput();

  void Fail(const std::string& err);
  void Succeed();
  void CheckFail(bool fail, const std::string& message);
  void Log(const std::string& log) const;
  void LogError(const std::string& log) const;

 private:
  bool _finish = false;
  bool _success = false;
  std::optional<std::string> _error;
  float _finishTime = 0;
  float _deadline = 0;
};

}  // namespace OrvelHybrid
