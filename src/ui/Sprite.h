#pragma once
// A sprite: a tinted image from a sprite atlas, with a size in pixels. Headless: it keeps what
// would be drawn. While enabled in an active object it counts as using its atlas, and reports
// that to the bridge's bundle manager: in use when enabled, no longer when disabled, and on an
// atlas change the old atlas no longer and the new one in use. A report that throws is logged
// and the sprite goes on. Main thread only.
#include <string>

#include "player/SceneComponent.h"
#include "ui/Rgba.h"
#include "ui/UiMaterial.h"

namespace ui {

class Sprite : public player::SceneComponent {
 public:
  Rgba Color() const { return _color; }
  void SetColor(Rgba color) { _color = color; }
  int Width() const { return _width; }
  void SetWidth(int width) { _width = width; }
  int Height() const { return _height; }
  void SetHeight(int height) { _height = height; }

  // "" for none.
  const std::string& AtlasName() const { return _atlasName; }
  void SetAtlasName(std::string atlasName);

  UiMaterial& Material() { return _material; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Report(bool inUse, const std::string& atlasName);

  Rgba _color{};
  int _width = 100;
  int _height = 100;
  std::string _atlasName;
  bool _reportedInUse = false;
  UiMaterial _material;
};

}  // namespace ui
