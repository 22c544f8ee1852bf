#pragma once
// A release description: the small JSON file a game team writes for each release of its code
// data. It lists the metadata images and the code images in loading order and gives the version
// number (and, optionally, the hybrid ID):
//
//   {"hybridID": "demo_hybrid", "version": 2,
//    "metadataImages": ["meta/Game.Logic.meta"],
//    "codeImages": [{"file": "bin/game_logic.so", "name": "Game.Logic"}]}
//
// An image is a file path (relative paths are taken from the description's folder) or an object
// with "file" and an optional "name" (default: the file's name). Keys other than these four are
// refused, so that a misspelt key is not silently ignored. A plain value; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hybrid_pack {

struct ReleaseImage {
  std::string name;
  std::filesystem::path file;
};

struct ReleaseDescription {
  std::optional<std::string> hybridID;
  std::int32_t version = 0;
  std::vector<ReleaseImage> metadataImages;
  std::vector<ReleaseImage> codeImages;

  // Throws PackError when the file cannot be read, is not such a JSON object, lists no code
  // image, or lists one image name or one file twice.
  static ReleaseDescription FromFile(const std::filesystem::path& path);
  // `baseFolder` resolves relative image paths; `source` names the text in messages.
  static ReleaseDescription FromJson(std::string_view text, const std::filesystem::path& baseFolder,
                                     const std::string& source);
};

}  // namespace hybrid_pack
