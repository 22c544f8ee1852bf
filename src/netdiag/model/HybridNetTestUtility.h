#pragma once
// What the launcher hands to the network diagnosis: the CDN base URLs the SSO query returned.
#include <optional>
#include <string>
#include <vector>

namespace OrvelHybrid {

class HybridNetTestUtility {
 public:
  // As the SSO answer listed them; none until an answer passed.
  static std::optional<std::vector<std::string>> HybridCDNUrls;
};

}  // namespace OrvelHybrid
