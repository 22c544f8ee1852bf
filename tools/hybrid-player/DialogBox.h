#pragma once
// A launcher dialog as the desktop player draws it on a terminal: a framed box with the message
// wrapped inside, the numbered buttons below it and, last, the line saying which keys answer it.
//
//   ┌──────────────────────────────────────────┐
//   │ [HT-011] read part2 h failed             │
//   │ A client error occurred. Please try      │
//   │ again or contact customer support.       │
//   │                                          │
//   │ [1] Contact Support   [2] Try Again      │
//   └──────────────────────────────────────────┘
//     press 1 or 2
//
// Pure formatting; one thread.
#include <cstddef>
#include <string>
#include <vector>

namespace terminal {

// The box's lines for a terminal `width` cells wide (at least 20), without line feeds. `hint`
// goes below the box when it is not empty.
std::vector<std::string> FrameDialog(const std::string& message, const std::vector<std::string>& buttons,
                                     const std::string& hint, std::size_t width);

}  // namespace terminal
