/*
 * Loads text resources by relative path from one folder set beforehand; without a folder, nothing
 * is found.
 */
#include "player/BuildResources.h"

#include <fstream>
#include <sstream>

namespace player {

std::string& BuildResources::FolderRef() {
  static std::string folder;
  return folder;
}

void BuildResources::SetFolder(const std::string& folder) {
  FolderRef() = folder;
}
const std::string& BuildResources::Folder() {
  return FolderRef();
}

std::optional<std::string> BuildResources::LoadText(const std::string& path) {
  // Any ".." is refused, even inside a name such as "a..b".
  if (FolderRef().empty() || path.empty() || path.find("..") != std::string::npos) return std::nullopt;
  // The first file that opens wins: "menu" tries "menu.json", "menu.txt", then "menu".
  for (const char* extension : {".json", ".txt", ""}) {
    std::ifstream in(FolderRef() + "/" + path + extension, std::ios::binary);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  return std::nullopt;
}

}  // namespace player
