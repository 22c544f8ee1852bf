#include "player/scene/ScriptHost.h"

#include <vector>

#include "player/LifecycleBoundary.h"

namespace player {

namespace {
std::vector<ScriptHost::EntryHook>& Hooks() {
  static std::vector<ScriptHost::EntryHook> hooks;
  return hooks;
}
}  // namespace

void ScriptHost::AddEntryHook(EntryHook hook) {
  if (hook) Hooks().push_back(std::move(hook));
}

std::size_t ScriptHost::EntryHookCount() {
  return Hooks().size();
}

void ScriptHost::ClearEntryHooks() {
  Hooks().clear();
}

void ScriptHost::Start() {
  // A copy: a hook may add hooks, which run from the next entry on.
  const std::vector<EntryHook> hooks = Hooks();
  for (const EntryHook& hook : hooks) CallGuarded("script layer entry hook", hook);
}

}  // namespace player
