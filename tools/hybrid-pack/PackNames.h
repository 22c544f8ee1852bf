#pragma once
// The names the launcher looks for, and the checks on names that become paths. Pure functions.
#include <cstddef>
#include <string_view>

#include "data/util/HybridDefines.h"

namespace hybrid_pack {

// Under a remote data root, the tree of one hybrid ID H: "H/m", "H/h", "H/patch/__list" and
// "H/patch/" + old _hashOut. The tool writes the roots' common folder "android" below --out.
inline constexpr const char* kPlatformFolder = "android";
inline constexpr const char* kRemoteManifest = "m";
inline constexpr const char* kRemoteData = "h";
inline constexpr const char* kPatchFolder = "patch";
inline constexpr const char* kPatchList = "__list";
// Beside the platform folder, at each CDN root: the fixed text the network diagnosis downloads to
// measure a root's speed ("<root>/tester").
inline constexpr const char* kTesterFile = "tester";
inline constexpr std::size_t kTesterBytes = 64 * 1024;
// The pair shipped in the app package.
inline constexpr const char* kPackageManifest = "__orvm";
inline constexpr const char* kPackageData = "__orvh";
// The plain forms of the latest release, below --out: "plain/H/manifest", "plain/H/data".
inline constexpr const char* kPlainFolder = "plain";
// The default history below --out: "history/H".
inline constexpr const char* kHistoryFolder = "history";
inline constexpr const char* kPackageFolder = "package";

// 32 upper-case hexadecimal digits.
inline bool IsMD5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// A hybrid ID names a folder on the CDN and locally: the launcher's rule (one plain path component).
inline bool IsValidHybridID(std::string_view id) {
  return OrvelHybrid::HybridDefines::IsValidHybridID(id);
}

}  // namespace hybrid_pack
