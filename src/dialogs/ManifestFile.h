#pragma once
// The script layer's resource manifest: "<persistent data folder>/<resource folder>/manifest_"
// (res_2022_3.62). Its presence offers the repair, and the repair deletes it so that the script
// layer fetches its resources anew. Main thread only.
#include <string>

namespace OrvelHot {

class ManifestFile {
 public:
  static std::string Path();
  // A file (not a folder) is there.
  static bool Exists();
};

}  // namespace OrvelHot
