#pragma once
// The launcher's SSO tester: POST to base URL + "ssoGetIp" with an empty body; passes when the
// answer is a JSON object whose "succ" is true.
#include <string>

#include "netdiag/sso/RespondObject.h"
#include "netdiag/sso/SSOProbeTester.h"

namespace OrvelHot::SSOTester {

class SSOTesterHttpWebRequest final : public SSOProbeTester<SSOTesterHttpWebRequest, RespondObject> {
 public:
  std::string TesterName() const override { return "HttpWebRequest"; }
};

}  // namespace OrvelHot::SSOTester
