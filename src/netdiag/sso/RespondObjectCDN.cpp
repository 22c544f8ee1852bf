/*
 * Reads the probe's JSON answer into a record and prints a record as one line of text.
 */
#include "netdiag/sso/RespondObjectCDN.h"

#include <iterator>

#include "data/util/Format.h"

namespace OrvelHybrid {

std::string RespondObjectCDN::Print() const {
  std::string list;
  for (std::size_t i = 0; i < bd_url_list.size(); ++i) list += (i ? "," : "") + bd_url_list[i];
  // A list holding a single empty string also joins to "", so the second check keeps "[EMPTY]" for
  // a list without entries.
  if (list.empty() && bd_url_list.empty()) list = "[EMPTY]";
  return OrvelHot::Format("action={0} succ={1} err={2} err_t={3} bundleUrlList={4} dma={5} is_enc={6}",
                          action, succ, err, err_t, list, dma, is_enc);
}

std::optional<RespondObjectCDN> RespondObjectCDN::Parse(const std::string& text) {
  try {
    auto json = nlohmann::json::parse(text);
    if (!json.is_object()) return std::nullopt;
    // A member sent as null (the list, too) is read as absent.
    for (auto it = json.begin(); it != json.end();) it = it->is_null() ? json.erase(it) : std::next(it);
    return json.get<RespondObjectCDN>();
  } catch (const std::exception&) {
    // Malformed JSON and a member of the wrong type both throw and end here as no record.
    return std::nullopt;
  }
}

}  // namespace OrvelHybrid
