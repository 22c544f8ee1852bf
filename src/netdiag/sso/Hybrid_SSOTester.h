#pragma once
// The diagnosis panel's SSO tester: the same probe, its answer read as RespondObjectCDN, and
// every finished probe reported through RetCallback(CurTestId, passed ? 1 : 0) on the thread that
// finished it.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "netdiag/sso/RespondObjectCDN.h"
#include "netdiag/sso/SSOProbeRequest.h"
#include "netdiag/sso/SSOTesterBase.h"

namespace OrvelHybrid {

class Hybrid_SSOTester final : public OrvelHot::SSOTester::SSOTesterBase<Hybrid_SSOTester> {
 public:
  Hybrid_SSOTester() : _curTestId(TestId.fetch_add(1)) {}

  static std::atomic<int> TestId;
  static void SetRetCallback(std::function<void(int testId, int passed)> callback);

  int CurTestId() const { return _curTestId; }
  std::string TesterName() const override { return "HybridWebRequest"; }
  std::optional<RespondObjectCDN> ResultObject() const {
    std::lock_guard lock(_mutex);
    return _resultObject;
  }

 protected:
  void DoStartTest() override { _probe.Start(*this); }
  void DoStopTest() override { _probe.Stop(*this); }
  void OnResetLocked() override { _resultObject.reset(); }
  void ParseResultLocked() override {
    if (ResultLocked() && !ResultLocked()->empty()) _resultObject = RespondObjectCDN::Parse(*ResultLocked());
  }
  bool PassedLocked() const override {
    return SSOTesterBase::PassedLocked() && _resultObject && _resultObject->succ;
  }
  void OnFinish() override;

 private:
  const int _curTestId;
  std::optional<RespondObjectCDN> _resultObject;
  OrvelHot::SSOTester::SSOProbeRequest _probe;
};

}  // namespace OrvelHybrid
