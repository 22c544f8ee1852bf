/*
 * Posts the form once per attempt and turns the request's end into the operator's outcome:
 * success, a failure when the answer is over its limit, or otherwise no outcome.
 */
#include "data/operators/HybridWebDataPoster.h"

#include "data/operators/WebRequestTimeout.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

HybridWebDataPoster::HybridWebDataPoster(std::string url, std::optional<player::WebForm> data, int retryCount,
                                         float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput), Url(std::move(url)), Data(std::move(data)) {}

void HybridWebDataPoster::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && Url.empty()) Fail("Post data failed url is null or empty");
  if (!Finish() && !Data) Fail("Post data failed data is null");
}

player::Routine HybridWebDataPoster::OperationAction() {
  // value_or copies the form out of Data, so a further attempt still has it to post.
  auto request = player::WebRequest::Post(Url, Data.value_or(player::WebForm{}));
  request->SetTimeout(RequestTimeoutFor(Timeout));
  request->SetMaxBodyBytes(MaxAnswerBytes);
  request->Send();
  co_await WaitForRequest(request, Deadline());
  // A request still running here has passed the deadline; the abort ends it before its result is
  // read.
  AbortIfRunning(*request);
  if (request->Result() == player::WebRequestResult::Success) Succeed();
  if (request->BodyOverLimit()) Fail(request->Error());
  _resultCode = request->ResultCode();
  SafeDispose(request, [&request] { request->Abort(); });
}

}  // namespace OrvelHybrid
