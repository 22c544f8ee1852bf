#pragma once
// What both SSO testers share: the probe on the wire, and an answer record of type Answer parsed
// under the tester's lock when it finishes. A tester passes when its answer says "succ".
#include <optional>

#include "netdiag/sso/SSOProbeRequest.h"
#include "netdiag/sso/SSOTesterBase.h"

namespace OrvelHot::SSOTester {

template <class T, class Answer>
class SSOProbeTester : public SSOTesterBase<T> {
 public:
  // The parsed answer; none until a probe ended with a JSON object.
  std::optional<Answer> ResultObject() const {
    player::MutexLock lock(this->_mutex);
    return _resultObject;
  }

 protected:
  void DoStartTest() override { _probe.Start(static_cast<T&>(*this)); }
  void DoStopTest() override { _probe.Stop(static_cast<T&>(*this)); }
  void OnResetLocked() override REQUIRES(this->_mutex) { _resultObject.reset(); }
  void ParseResultLocked() override REQUIRES(this->_mutex) {
    const auto& result = this->ResultLocked();
    if (result && !result->empty()) _resultObject = Answer::Parse(*result);
  }
  bool PassedLocked() const override REQUIRES(this->_mutex) {
    return SSOTesterBase<T>::PassedLocked() && _resultObject && _resultObject->succ;
  }

 private:
  std::optional<Answer> _resultObject GUARDED_BY(this->_mutex);
  SSOProbeRequest _probe;
};

}  // namespace OrvelHot::SSOTester
