#include "netdiag/model/HybridNetTestUtility.h"

namespace OrvelHybrid {

std::optional<std::vector<std::string>> HybridNetTestUtility::HybridCDNUrls;

}  // namespace OrvelHybrid
