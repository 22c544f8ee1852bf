/*
 * Keeps one process-wide set of failing keys that turns a failure repeated every frame into a
 * single log line.
 */
#include "effects/EffectLog.h"

#include <set>

#include "player/EngineLog.h"

namespace OrvelHot {

namespace {
std::set<std::string>& Failing() {
  static std::set<std::string> keys;
  return keys;
}
}  // namespace

void EffectLog::Failed(const std::string& key, const std::string& text) {
  // insert reports true only for a key not yet in the set, so repeats stay silent until Succeeded
  // erases the key.
  if (Failing().insert(key).second) player::EngineLog::Error(text);
}

void EffectLog::Succeeded(const std::string& key) {
  Failing().erase(key);
}

}  // namespace OrvelHot
