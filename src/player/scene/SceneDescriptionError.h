#pragma once
// The one error of scene and object descriptions: a text that is not a valid description, or a
// description that cannot be built (an unknown field, a reference that does not resolve).
#include <stdexcept>
#include <string>

#include "player/ProjectError.h"

namespace player {

class SceneDescriptionError : public ErrorOf<std::runtime_error> {
 public:
  explicit SceneDescriptionError(const std::string& message) : ErrorOf(ErrorKind::Content, message) {}
};

}  // namespace player
