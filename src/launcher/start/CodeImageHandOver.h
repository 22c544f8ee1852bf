#pragma once
// Where LoadData hands the code images over: the code-image loader of the player by default.
// The two functions are replaceable so that tests can watch the order of the hand-overs and make
// them fail without loading real images; Reset() puts the loader back. Main thread only: set them
// before LoadData runs and leave them alone while it runs.
#include <functional>

#include "data/ByteBlock.h"

namespace OrvelHybrid {

class CodeImageHandOver {
 public:
  // Registers the metadata of an image for already compiled code (superset mode); returns the
  // loader's result code (0 success, 5 already registered, anything else a failure). May throw.
  using MetadataLoader = std::function<int(const Bytes& image)>;
  // Loads an image as executable code; throws on failure.
  using CodeLoader = std::function<void(const Bytes& image)>;

  static MetadataLoader& LoadMetadata();
  static CodeLoader& LoadCode();
  // Both back to the player's loader.
  static void Reset();
};

}  // namespace OrvelHybrid
