#pragma once
// A marker component: the object that carries it is where the script layer attaches its
// behaviour once it runs. Scene descriptions name it "ScriptHost". Its start is the game's entry
// into its scene: the entry hooks that code images added run then, in the order they were
// added, each inside the lifecycle boundary (one that throws is logged and the others still
// run). Hooks live for the process; a restart that enters the scene again runs them again.
// Main thread only.
#include <cstddef>
#include <functional>
#include <string>

#include "player/SceneComponent.h"

namespace player {

class ScriptHost final : public SceneComponent {
 public:
  using EntryHook = std::function<void()>;

  ScriptHost() = default;

  static void AddEntryHook(EntryHook hook);
  static std::size_t EntryHookCount();
  // Forgets every hook (tests).
  static void ClearEntryHooks();

 protected:
  void Start() override;
};

}  // namespace player
