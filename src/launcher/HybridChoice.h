#pragma once
// The launcher's choice dialog as a callback: error text, the callback that takes the answer
// (true: finish, false: try again) and an extended text. The live start component sets it when
// it is enabled and clears it when disabled; HybridStart::HybridChoose names the same callback.
// It is kept here, below the start component, so that stages outside the component (the scene
// changer) can ask the dialog without depending on it. Main thread only.
#include <functional>
#include <string>

namespace OrvelHybrid {

struct HybridChoice {
  using Callback = std::function<void(const std::string& error, std::function<void(bool finish)> callback,
                                      const std::string& extend)>;
  // Empty while no start component is enabled.
  static inline Callback Current;
};

}  // namespace OrvelHybrid
