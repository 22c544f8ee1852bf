#pragma once
// A colour of the UI toolkit: red, green, blue and alpha, each 0 to 1.
namespace ui {

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Rgba&) const = default;
};

}  // namespace ui
