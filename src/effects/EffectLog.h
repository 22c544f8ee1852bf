#pragma once
// Effects that cannot record this frame (no material, no render action, a target over the pixel
// budget, an undefined layer) skip and try again next frame; the cause is logged once, and
// again only after the effect recorded once more. Main thread only.
#include <string>

namespace OrvelHot {

class EffectLog {
 public:
  // Logs `text` as an error unless `key` failed before without a success since.
  static void Failed(const std::string& key, const std::string& text);
  static void Succeeded(const std::string& key);
};

}  // namespace OrvelHot
