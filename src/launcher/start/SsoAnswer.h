#pragma once
// The answer of the SSO query "ssoGetCBundleUrl", read from JSON by member name (absent members
// keep their defaults, unknown ones are ignored).
#include <optional>
#include <string>
#include <vector>

namespace OrvelHybrid {

struct HybridStartRespondObject {
  int action = 0;
  bool succ = false;
  int err = 0;
  int err_t = 0;
  std::optional<std::vector<std::string>> bd_url_list;
  int l_bg = 0;

  // "action={0} succ={1} err={2} err_t={3} bundleUrlList={4}"; {4} is the list joined with ","
  // or "[EMPTY]".
  std::string Print() const;
  // None when the text is a JSON value other than an object; throws when it is not JSON at all or
  // a member does not fit its field (a number out of range included).
  static std::optional<HybridStartRespondObject> Parse(const std::string& text);
};

}  // namespace OrvelHybrid
