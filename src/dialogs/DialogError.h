#pragma once
// What the dialog service raises to its caller when a dialog cannot be shown: no bundle manager,
// no such template, a template without the component, reference or camera a dialog needs. The
// text names the template and what is missing.
#include <stdexcept>

namespace OrvelHot {

class DialogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace OrvelHot
