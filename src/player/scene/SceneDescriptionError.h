#pragma once
// The one error of scene and object descriptions: a text that is not a valid description, or a
// description that cannot be built (an unknown field, a reference that does not resolve).
#include <stdexcept>

namespace player {

class SceneDescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace player
