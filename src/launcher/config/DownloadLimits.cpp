#include "launcher/config/DownloadLimits.h"

#include <string>

#include "player/BuildConfiguration.h"

namespace OrvelHybrid {

std::uint64_t DownloadLimits::ManifestBytes() {
  const nlohmann::json& config = player::BuildConfiguration::Json();
  const auto it = config.find(kManifestKey);
  if (it == config.end()) return kDefaultManifestBytes;
  // A number written as 4194304.0 is refused too: only a plain integer says a byte count.
  if (it->is_number_unsigned()) {
    const std::uint64_t value = it->get<std::uint64_t>();
    if (value >= 1 && value <= 0x7FFFFFFF) return value;
  } else if (it->is_number_integer() && it->get<std::int64_t>() >= 1) {
    const std::int64_t value = it->get<std::int64_t>();
    if (value <= 0x7FFFFFFF) return static_cast<std::uint64_t>(value);
  }
  throw player::ConfigurationError(std::string("build configuration \"") + kManifestKey +
                                   "\" must be an integer from 1 to 2147483647");
}

}  // namespace OrvelHybrid
