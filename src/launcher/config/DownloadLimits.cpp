#include "launcher/config/DownloadLimits.h"

#include <optional>

#include "player/BuildConfiguration.h"

namespace OrvelHybrid {

namespace {
// The configured limit: none when the key is absent, 0 when its value is not usable.
std::optional<std::uint64_t> ConfiguredManifestBytes() {
  const nlohmann::json& config = player::BuildConfiguration::Json();
  const auto it = config.find(DownloadLimits::kManifestKey);
  if (it == config.end()) return std::nullopt;
  // A number written as 4194304.0 is refused too: only a plain integer says a byte count.
  if (it->is_number_unsigned()) {
    const std::uint64_t value = it->get<std::uint64_t>();
    if (value >= 1 && value <= 0x7FFFFFFF) return value;
  }
  return 0;
}
}  // namespace

std::uint64_t DownloadLimits::ManifestBytes() {
  const std::optional<std::uint64_t> configured = ConfiguredManifestBytes();
  if (configured == 0u) throw player::ConfigurationError(ConfigurationProblems().front());
  return configured.value_or(kDefaultManifestBytes);
}

std::vector<std::string> DownloadLimits::ConfigurationProblems() {
  if (ConfiguredManifestBytes() != 0u) return {};
  return {std::string("build configuration \"") + kManifestKey +
          "\" must be an integer from 1 to 2147483647"};
}

}  // namespace OrvelHybrid
