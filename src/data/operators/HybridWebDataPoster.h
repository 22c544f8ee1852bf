#pragma once
// Posts one form to a URL per attempt. A failed post is an attempt without outcome; ResultCode()
// keeps the completion code of the last request (2 and 3 tell connection and protocol errors; a
// request that its time limit cut short, see WebRequestTimeout.h, is a connection error).
// The URL must be https:// (player/net/UrlPolicy.h). The answer is read up to MaxAnswerBytes; a
// longer one stops the transfer at once and fails the operator with the request's text.
#include <cstdint>
#include <optional>

#include "data/operators/HybridDataOperator.h"
#include "player/net/WebForm.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

class HybridWebDataPoster final : public HybridDataOperator {
 public:
  // `data` may be none: the input check then fails with its text.
  HybridWebDataPoster(std::string url, std::optional<player::WebForm> data, int retryCount, float timeout,
                      bool checkInput);

  std::string Url;
  std::optional<player::WebForm> Data;
  std::uint64_t MaxAnswerBytes = player::WebRequest::kSsoAnswerMaxBytes;
  int ResultCode() const { return _resultCode; }

 protected:
  std::string LogTag() const override { return "HybridWebDataPoster"; }
  void DoCheckInput() override;
  player::Routine OperationAction() override;

 private:
  int _resultCode = 0;
};

}  // namespace OrvelHybrid
