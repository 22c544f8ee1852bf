#pragma once
// Reads a URL with one web GET per attempt; the body becomes Data() when the request succeeded.
// The request ends by the time limit (WebRequestTimeout.h).
//
// The URL must be https:// (player/net/UrlPolicy.h): any other ends each attempt as a connection
// error without contacting anything. LocalFile() makes the one reader that reads a file:// URL,
// for the URLs the launcher builds from its own folders.
//
// The body is taken in up to MaxBodyBytes. A body over it stops the transfer at once and fails
// the operator with the request's text (the same bytes would only come again).
#include <cstdint>
#include <functional>
#include <memory>

#include "data/operators/HybridDataReader.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

class HybridWebDataReader final : public HybridDataReader {
 public:
  HybridWebDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                      bool checkInput)
      : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput) {}
  // With a body limit (bytes, at least 1).
  HybridWebDataReader(std::string pathToFile, std::string dataMD5, std::uint64_t maxBodyBytes, int retryCount,
                      float timeout, bool checkInput)
      : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput),
        MaxBodyBytes(maxBodyBytes) {}

  // A reader of a file:// URL built by the launcher itself; never for a URL that came from outside.
  static std::shared_ptr<HybridWebDataReader> LocalFile(std::string fileUrl, std::string dataMD5,
                                                        int retryCount, float timeout, bool checkInput);

  std::uint64_t MaxBodyBytes = player::WebRequest::kDefaultMaxBodyBytes;

  // The completion code of the last request (0 before any), for callers that report it.
  int LastResultCode() const { return _lastResultCode; }
  // Called once per frame while a request runs, and once when it ends, with the body bytes
  // received by this attempt's request so far (a progress display).
  using ProgressObserver = std::function<void(std::uint64_t received)>;
  void SetProgressObserver(ProgressObserver observer) { _progress = std::move(observer); }

 protected:
  std::string LogTag() const override { return "HybridWebDataReader"; }
  player::Routine DoLoadFile() override;

 private:
  bool _localFile = false;
  int _lastResultCode = 0;
  ProgressObserver _progress;
};

}  // namespace OrvelHybrid
