#pragma once
// Fixed names of the hybrid files, the rule for hybrid IDs and the file-occupied test.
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

  // A hybrid ID names the local hybrid files and a folder on the CDN, so it must be one plain path
  // component: 1 to 128 letters, digits, '_', '-' or '.', not starting with '.'. The content tool
  // and the launcher's start-up check apply the same rule.
  static constexpr std::string_view HYBRID_ID_RULE =
      "1 to 128 letters, digits, '_', '-', '.'; no leading '.'";
  static constexpr bool IsValidHybridID(std::string_view id) {
    if (id.empty() || id.size() > 128 || id.front() == '.') return false;
    for (const char c : id) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace OrvelHybrid
