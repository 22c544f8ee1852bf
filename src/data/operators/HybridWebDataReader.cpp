#include "data/operators/HybridWebDataReader.h"

#include "data/operators/WebRequestTimeout.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

player::Routine HybridWebDataReader::DoLoadFile() {
  auto request = player::WebRequest::Get(PathToFile);
  request->SetTimeout(RequestTimeoutFor(Timeout));
  request->Send();
  co_await WaitForRequest(request, Deadline());
  AbortIfRunning(*request);
  _lastResultCode = request->ResultCode();
  if (request->Result() == player::WebRequestResult::Success) _data = MakeBlock(request->TakeData());
  SafeDispose(request, [&request] { request->Abort(); });
}

}  // namespace OrvelHybrid
