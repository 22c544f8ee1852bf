#pragma once
// The launcher's SSO tester: POST to base URL + "ssoGetIp" with an empty body; passes when the
// answer is a JSON object whose "succ" is true.
#include <memory>
#include <optional>

#include "netdiag/sso/RespondObject.h"
#include "netdiag/sso/SSOTesterBase.h"
#include "netdiag/sso/SSOProbeRequest.h"

namespace OrvelHot::SSOTester {

class SSOTesterHttpWebRequest final : public SSOTesterBase<SSOTesterHttpWebRequest> {
 public:
  std::string TesterName() const override { return "HttpWebRequest"; }
  std::optional<RespondObject> ResultObject() const {
    std::lock_guard lock(_mutex);
    return _resultObject;
  }

 protected:
  void DoStartTest() override { _probe.Start(*this); }
  void DoStopTest() override { _probe.Stop(*this); }
  void OnResetLocked() override { _resultObject.reset(); }
  void ParseResultLocked() override {
    if (ResultLocked() && !ResultLocked()->empty()) _resultObject = RespondObject::Parse(*ResultLocked());
  }
  bool PassedLocked() const override {
    return SSOTesterBase::PassedLocked() && _resultObject && _resultObject->succ;
  }

 private:
  std::optional<RespondObject> _resultObject;
  SSOProbeRequest _probe;
};

}  // namespace OrvelHot::SSOTester
