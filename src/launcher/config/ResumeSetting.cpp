/*
 * Reads one optional switch from the build configuration; a value of the wrong type counts as off
 * in Enabled and is reported by Problems.
 */
#include "launcher/config/ResumeSetting.h"

#include "player/BuildConfiguration.h"

namespace OrvelHybrid {

bool ResumeSetting::Enabled() {
  if (!player::BuildConfiguration::Loaded()) return false;
  const auto& json = player::BuildConfiguration::Json();
  const auto it = json.find(kSetting);
  // The type is tested before get, which would throw for a text such as "true".
  return it != json.end() && it->is_boolean() && it->get<bool>();
}

std::vector<std::string> ResumeSetting::Problems() {
  const auto& json = player::BuildConfiguration::Json();
  const auto it = json.find(kSetting);
  if (it == json.end() || it->is_boolean()) return {};
  return {std::string("build configuration \"") + kSetting + "\" must be true or false"};
}

}  // namespace OrvelHybrid
