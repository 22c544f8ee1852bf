#pragma once
// A sprite: a tinted image with a size in pixels. Headless: it keeps what would be drawn.
// Main thread only.
#include "player/SceneComponent.h"
#include "ui/Rgba.h"

namespace ui {

class Sprite : public player::SceneComponent {
 public:
  Rgba Color() const { return _color; }
  void SetColor(Rgba color) { _color = color; }
  int Width() const { return _width; }
  void SetWidth(int width) { _width = width; }
  int Height() const { return _height; }
  void SetHeight(int height) { _height = height; }

 private:
  Rgba _color{};
  int _width = 100;
  int _height = 100;
};

}  // namespace ui
