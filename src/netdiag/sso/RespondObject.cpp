#include "netdiag/sso/RespondObject.h"

#include <iterator>

#include "data/util/Format.h"

namespace OrvelHot::SSOTester {

std::string RespondObject::Print() const {
  return OrvelHot::Format("action={0} succ={1} err={2} err_t={3} ip={4}", action, succ, err, err_t, ip);
}

std::optional<RespondObject> RespondObject::Parse(const std::string& text) {
  try {
    auto json = nlohmann::json::parse(text);
    if (!json.is_object()) return std::nullopt;
    // A member sent as null is read as absent (it keeps its default) rather than failing the
    // whole answer.
    for (auto it = json.begin(); it != json.end();) it = it->is_null() ? json.erase(it) : std::next(it);
    return json.get<RespondObject>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace OrvelHot::SSOTester
