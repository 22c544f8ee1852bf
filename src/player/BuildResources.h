#pragma once
// Resources built into the application: text resources by path ("Text/string_en") and data assets
// such as "RuntimeData". On the desktop they are files under the resources folder of the app:
// <folder>/<path>.json, <folder>/<path>.txt or <folder>/<path>, first found wins.
// Main thread only.
#include <optional>
#include <string>

namespace player {

class BuildResources {
 public:
  static void SetFolder(const std::string& folder);
  static const std::string& Folder();
  // The resource's text, or none when the build has no such resource.
  static std::optional<std::string> LoadText(const std::string& path);

 private:
  static std::string& FolderRef();
};

}  // namespace player
