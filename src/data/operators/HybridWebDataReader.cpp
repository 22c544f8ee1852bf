/*
 * Loads the body of one GET per attempt into the reader's data, by the same steps for web and
 * local URLs. The request is bounded, sent and awaited, then aborted if it still runs, and only
 * after that are its result and body read. A body over the limit fails the operator, while another
 * error is only logged.
 */
#include "data/operators/HybridWebDataReader.h"

#include "data/operators/WebRequestTimeout.h"

namespace OrvelHybrid {

std::shared_ptr<HybridWebDataReader> HybridWebDataReader::LocalFile(std::string fileUrl, std::string dataMD5,
                                                                    int retryCount, float timeout,
                                                                    bool checkInput) {
  auto reader = std::make_shared<HybridWebDataReader>(std::move(fileUrl), std::move(dataMD5), retryCount,
                                                      timeout, checkInput);
  reader->_localFile = true;
  return reader;
}

player::Routine HybridWebDataReader::DoLoadFile() {
  auto request =
      _localFile ? player::WebRequest::GetLocalFile(PathToFile) : player::WebRequest::Get(PathToFile);
  request->SetTimeout(RequestTimeoutFor(Timeout));
  request->SetMaxBodyBytes(MaxBodyBytes);
  request->Send();
  std::function<void()> eachFrame;
  if (_progress) eachFrame = [this, request] { _progress(request->DownloadedBytes()); };
  co_await WaitForRequest(request, Deadline(), eachFrame);
  AbortIfRunning(*request);
  // WaitForRequest runs no test when the request is already done, so this call ensures a report
  // and gives the final count.
  if (_progress) _progress(request->DownloadedBytes());
  _lastResultCode = request->ResultCode();
  if (request->Result() == player::WebRequestResult::Success) {
    _data = MakeBlock(request->TakeData());
  } else if (request->BodyOverLimit()) {
    Fail(request->Error());
  } else if (!request->Error().empty()) {
    Log("request failed: " + request->Error());
  }
  SafeDispose(request, [&request] { request->Abort(); });
}

}  // namespace OrvelHybrid
