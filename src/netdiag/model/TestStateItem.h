#pragma once
// One row of a diagnosis test: its label, a free state text (a download's speed) that replaces
// the state word when set, and its state. Main thread only.
#include <string>

#include "netdiag/model/NetTestEnums.h"

namespace OrvelHybrid {

struct TestStateItem {
  std::string Name;
  std::string StateStr;
  ENetTestState State = ENetTestState::DEFAULT;

  // The text the row shows for its state: the state text in the Normal colour when set, nothing
  // while preparing, else the coloured state word.
  std::string GetStateStr() const;
  // Takes the state only while the row is open.
  void SetTestState(ENetTestState state);
};

}  // namespace OrvelHybrid
