#pragma once
// Fixed names of the hybrid files and the file-occupied test.
#include <string>
#include <string_view>

namespace OrvelHybrid {

class HybridDefines {
 public:
  // File name of the in-package hybrid data.
  static constexpr std::string_view DATA_NAME = "__orvh";
  // File name of the in-package manifest.
  static constexpr std::string_view MANIFEST_NAME = "__orvm";
  // Base name of the initial resource bundle.
  static constexpr std::string_view INITIAL_BUNDLE_NAME = "hybrid_initial";

  // Whether another holder has the file open for writing: false when no file exists at the path,
  // true when it cannot be opened for reading or someone has it open for writing (see the source
  // for how that is told on Linux). Safe on any thread.
  static bool IsFileOccupied(const std::string& filePath);
};

}  // namespace OrvelHybrid
