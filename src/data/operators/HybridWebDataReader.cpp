#include "data/operators/HybridWebDataReader.h"

#include "data/operators/WebRequestTimeout.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

player::Routine HybridWebDataReader::DoLoadFile() {
  auto request = player::WebRequest::Get(PathToFile);
  request->SetTimeout(RequestTimeoutFor(Timeout));
  request->Send();
  std::function<void()> eachFrame;
  if (_progress) eachFrame = [this, request] { _progress(request->DownloadedBytes()); };
  co_await WaitForRequest(request, Deadline(), eachFrame);
  AbortIfRunning(*request);
  if (_progress) _progress(request->DownloadedBytes());
  _lastResultCode = request->ResultCode();
  if (request->Result() == player::WebRequestResult::Success) _data = MakeBlock(request->TakeData());
  SafeDispose(request, [&request] { request->Abort(); });
}

}  // namespace OrvelHybrid
