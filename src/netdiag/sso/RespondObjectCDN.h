#pragma once
// The probe answer as the diagnosis tester reads it.
#include <optional>
#include <string>
#include <vector>

#include "data/util/JsonHelper.h"

namespace OrvelHybrid {

struct RespondObjectCDN {
  int action = 0;
  bool succ = false;
  int err = 0;
  int err_t = 0;
  std::vector<std::string> bd_url_list;
  bool dma = false;
  bool is_enc = false;

  // "action={0} succ={1} err={2} err_t={3} bundleUrlList={4} dma={5} is_enc={6}"
  std::string Print() const;
  static std::optional<RespondObjectCDN> Parse(const std::string& text);
};

ORVEL_JSON_RECORD(RespondObjectCDN, action, succ, err, err_t, bd_url_list, dma, is_enc)

}  // namespace OrvelHybrid
