#pragma once
// The probe on the wire, shared by the SSO testers: POST to the tester's URL with
// Content-Type "text/html;charset=UTF-8", Accept "*/*" and an empty body; the answer body is read
// whole, up to WebRequest::kSsoAnswerMaxBytes (a longer answer fails the probe). The HTTP answer
// arrives on a worker thread and finishes the tester there.
#include <memory>
#include <optional>
#include <string>

#include "netdiag/sso/TestStatus.h"
#include "player/Mutex.h"
#include "player/net/HttpClient.h"
#include "player/net/WebRequest.h"

namespace OrvelHot::SSOTester {

class SSOProbeRequest {
 public:
  // Starts the probe of `tester` (whose FinishTest and Finished are used). Throws when the request
  // cannot be made (an URL that is not absolute).
  template <class Tester>
  void Start(Tester& tester);
  // The time-out: finishes the tester as Timeout if still open, then aborts the request.
  template <class Tester>
  void Stop(Tester& tester);

 private:
  player::Mutex _mutex;
  std::shared_ptr<player::HttpClientRequest> _request GUARDED_BY(_mutex);
};

template <class Tester>
void SSOProbeRequest::Start(Tester& tester) {
  auto request = player::HttpClientRequest::Create(tester.Url().value_or(""));
  request->SetMethod("POST");
  request->SetHeader("Content-Type", "text/html;charset=UTF-8");
  request->SetHeader("Accept", "*/*");
  request->SetMaxBodyBytes(player::WebRequest::kSsoAnswerMaxBytes);
  request->OpenRequestStream();  // nothing is written: the probe's body is empty
  {
    player::MutexLock lock(_mutex);
    _request = request;
  }
  // The tester outlives its probes: the testers of a run are kept by the class statics, and the
  // callback holds a weak reference to them through the shared tester.
  // The answer counts only while its own request is the one in flight: a request that a stop
  // aborted reports later, possibly after the next run has started a new request on this tester.
  // (The request is alive while its callback runs, so comparing addresses is sound.)
  auto self = tester.weak_from_this();
  const player::HttpClientRequest* mine = request.get();
  request->BeginGetResponse([this, self, mine](const player::HttpClientResponse& response) {
    auto owner = self.lock();
    if (!owner) return;
    {
      player::MutexLock lock(_mutex);
      if (_request.get() != mine) return;
      _request.reset();
    }
    if (owner->Finished()) return;
    if (response.IsSuccessStatusCode()) {
      owner->FinishTest(TestStatus::Success, std::nullopt, response.body);
    } else {
      const std::string why = response.error.empty() ? "no answer" : response.error;
      owner->FinishTest(TestStatus::Error, "Exception: " + why, std::nullopt);
    }
  });
}

template <class Tester>
void SSOProbeRequest::Stop(Tester& tester) {
  if (!tester.Finished()) tester.FinishTest(TestStatus::Timeout, std::string("Time out"), std::nullopt);
  std::shared_ptr<player::HttpClientRequest> request;
  {
    player::MutexLock lock(_mutex);
    request = std::move(_request);
  }
  if (request) request->Abort();
}

}  // namespace OrvelHot::SSOTester
