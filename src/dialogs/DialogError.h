#pragma once
// What the dialog service raises to its caller when a dialog cannot be shown: no bundle manager,
// no such template, a template without the component, reference or camera a dialog needs. The
// text names the template and what is missing; the kind is Content, as for a description that
// cannot be built.
#include <stdexcept>
#include <string>

#include "player/ProjectError.h"

namespace OrvelHot {

class DialogError : public player::ErrorOf<std::runtime_error> {
 public:
  explicit DialogError(const std::string& message) : ErrorOf(player::ErrorKind::Content, message) {}
};

}  // namespace OrvelHot
