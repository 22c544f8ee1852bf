#pragma once
// The diagnosis panel's SSO tester: the same probe, its answer read as RespondObjectCDN, and
// every finished probe reported through RetCallback(CurTestId, passed ? 1 : 0) on the thread that
// finished it.
#include <atomic>
#include <functional>
#include <optional>

#include "netdiag/sso/RespondObjectCDN.h"
#include "netdiag/sso/SSOProbeTester.h"

namespace OrvelHybrid {

class Hybrid_SSOTester final
    : public OrvelHot::SSOTester::SSOProbeTester<Hybrid_SSOTester, RespondObjectCDN> {
 public:
  Hybrid_SSOTester() : _curTestId(TestId.fetch_add(1)) {}

  static std::atomic<int> TestId;
  static void SetRetCallback(std::function<void(int testId, int passed)> callback);
  // A copy of the callback now set (so an owner can tell whether it is still its own).
  static std::function<void(int testId, int passed)> RetCallback();

  int CurTestId() const { return _curTestId; }
  std::string TesterName() const override { return "HybridWebRequest"; }

 protected:
  void OnFinish() override;

 private:
  const int _curTestId;
};

}  // namespace OrvelHybrid
