#pragma once
// Float images as OpenEXR files: four FLOAT channels R, G, B, A (32-bit, lossless, no half
// floats), rows top first, zip compression. Reading gives the same float bits back, for goldens.
// Any thread, one file each.
#include <memory>
#include <string>

#include "player/render/RenderTexture.h"

namespace player {

class ExrFile {
 public:
  // Writes atomically, through FileSystem. Returns "" or the error text.
  static std::string Write(const RenderTexture& image, const std::string& path);
  // The image, or null with `error` set.
  static std::shared_ptr<RenderTexture> Read(const std::string& path, std::string& error);
};

}  // namespace player
