/*
 * Parses the JSON text strictly into a ReleaseDescription, refusing anything unexpected with a
 * message that names the source and the offending entry. FromFile reads the text and hands it to
 * FromJson, which checks the keys, then the ID and version, then builds both image lists through
 * ParseList and ParseImage. Duplicates are looked for last, across both lists together. Image
 * files are not opened here; only their paths are worked out.
 */
#include "ReleaseDescription.h"

#include <limits>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "PackError.h"
#include "PackFiles.h"

namespace hybrid_pack {

namespace {

using nlohmann::json;

constexpr const char* kHybridIdKey = "hybridID";
constexpr const char* kVersionKey = "version";
constexpr const char* kMetadataKey = "metadataImages";
constexpr const char* kCodeKey = "codeImages";

ReleaseImage ParseImage(const json& value, const char* list, std::size_t index, const fs::path& baseFolder,
                        const std::string& source) {
  const std::string where = source + ": \"" + list + "\"[" + std::to_string(index) + "]";
  ReleaseImage image;
  std::string file;
  if (value.is_string()) {
    file = value.get<std::string>();
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "file" && member.is_string()) {
        file = member.get<std::string>();
      } else if (key == "name" && member.is_string()) {
        image.name = member.get<std::string>();
        // An empty name is refused here because further down an empty image.name means that none
        // was given and the file name is used instead.
        if (image.name.empty()) throw PackError(where + " has an empty \"name\"");
      } else {
        throw PackError(where + ": unexpected member \"" + key +
                        "\" (an image has a text \"file\" and \"name\")");
      }
    }
  } else {
    throw PackError(where + " is neither a file path nor an object with \"file\"");
  }
  if (file.empty()) throw PackError(where + " names no file");
  // With the base folder "rel", "bin/game_logic.so" becomes "rel/bin/game_logic.so" and, unless
  // named, the image is called "game_logic.so". The normalising step that follows works on the
  // text alone, turning "rel/../meta/a.meta" into "meta/a.meta".
  image.file = fs::path(file).is_absolute() ? fs::path(file) : baseFolder / file;
  image.file = image.file.lexically_normal();
  if (image.name.empty()) image.name = image.file.filename().string();
  return image;
}

std::vector<ReleaseImage> ParseList(const json& root, const char* list, const fs::path& baseFolder,
                                    const std::string& source) {
  std::vector<ReleaseImage> images;
  const auto it = root.find(list);
  // A missing list equals an empty one. That is acceptable for metadata images; FromJson refuses
  // it for code images.
  if (it == root.end()) return images;
  if (!it->is_array()) throw PackError(source + ": \"" + list + "\" is not an array");
  for (std::size_t i = 0; i < it->size(); ++i)
    images.push_back(ParseImage((*it)[i], list, i, baseFolder, source));
  return images;
}

// The same file under two paths (a link, "a/../b") is the same file.
fs::path Identity(const fs::path& file) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist, so a missing image file is not
  // reported here. If resolving fails, the path is compared as it was written.
  const fs::path canonical = fs::weakly_canonical(file, ec);
  return ec ? file : canonical;
}

}  // namespace

ReleaseDescription ReleaseDescription::FromFile(const fs::path& path) {
  const Bytes bytes = ReadWholeFile(path);
  // A bare "release.json" has an empty parent path, so "." stands in as the base folder for
  // relative images.
  return FromJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  path.parent_path().empty() ? fs::path(".") : path.parent_path(),
                  "release description " + path.string());
}

ReleaseDescription ReleaseDescription::FromJson(std::string_view text, const fs::path& baseFolder,
                                                const std::string& source) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    throw PackError(source + " is not valid JSON: " + e.what());
  }
  if (!root.is_object()) throw PackError(source + " is not a JSON object");
  for (const auto& [key, value] : root.items()) {
    if (key != kHybridIdKey && key != kVersionKey && key != kMetadataKey && key != kCodeKey)
      throw PackError(source + ": unknown key \"" + key +
                      "\" (expected \"hybridID\", \"version\", \"metadataImages\", \"codeImages\")");
  }

  ReleaseDescription release;
  if (const auto it = root.find(kHybridIdKey); it != root.end()) {
    if (!it->is_string()) throw PackError(source + ": \"hybridID\" is not a text");
    release.hybridID = it->get<std::string>();
  }
  const auto version = root.find(kVersionKey);
  if (version == root.end()) throw PackError(source + " has no \"version\"");
  // The type test comes first, so 2.0 or "2" is refused before any conversion. An unsigned value
  // too large for 64 signed bits turns negative in get and fails the lower bound. The cast below
  // therefore loses nothing.
  if (!version->is_number_integer() || version->get<std::int64_t>() < 1 ||
      version->get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
    throw PackError(source + ": \"version\" is not a whole number from 1 to 2147483647");
  release.version = static_cast<std::int32_t>(version->get<std::int64_t>());

  release.metadataImages = ParseList(root, kMetadataKey, baseFolder, source);
  release.codeImages = ParseList(root, kCodeKey, baseFolder, source);
  if (release.codeImages.empty())
    throw PackError(source + " lists no code images: a release needs at least one entry in \"codeImages\"");

  // Both maps span the two lists, so a metadata image and a code image may not share a name
  // either. "Game.Logic.meta" beside "Game.Logic" passes. The stored pointers stay valid because
  // neither list grows any more.
  std::map<std::string, const ReleaseImage*> names;
  std::map<fs::path, const ReleaseImage*> files;
  for (const auto* list : {&release.metadataImages, &release.codeImages}) {
    for (const auto& image : *list) {
      if (const auto [at, added] = names.emplace(image.name, &image); !added)
        throw PackError(source + ": the image name \"" + image.name + "\" is listed twice");
      // Compared by resolved identity but reported as listed, together with the names of both
      // images, since the two paths may be spelt differently.
      if (const auto [at, added] = files.emplace(Identity(image.file), &image); !added)
        throw PackError(source + ": the file " + image.file.string() + " is listed twice (images \"" +
                        at->second->name + "\" and \"" + image.name + "\")");
    }
  }
  return release;
}

}  // namespace hybrid_pack
