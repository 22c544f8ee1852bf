#pragma once
// The answer of the "ssoGetIp" probe, read from JSON by member name.
#include <optional>
#include <string>

#include "data/util/JsonHelper.h"

namespace OrvelHot::SSOTester {

struct RespondObject {
  int action = 0;
  bool succ = false;
  int err = 0;
  int err_t = 0;
  std::string ip;

  // "action={0} succ={1} err={2} err_t={3} ip={4}"
  std::string Print() const;
  // The record in `text`, or none when it is not a JSON object of this shape.
  static std::optional<RespondObject> Parse(const std::string& text);
};

ORVEL_JSON_RECORD(RespondObject, action, succ, err, err_t, ip)

}  // namespace OrvelHot::SSOTester
