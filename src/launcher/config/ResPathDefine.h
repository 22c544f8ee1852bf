#pragma once
// Resource path rules shared by the launcher and the script layer. The two paths are computed
// once per process by InitPaths. Main thread only.
#include <string>
#include <string_view>

class ResPathDefine {
 public:
  static constexpr std::string_view ImagePrefix = "I:";
  static constexpr std::string_view PatchPrefix = "P:";
  static constexpr std::string_view HotRes = "Assets/HotRes/";
  static constexpr std::string_view SimpleManifestName = "manifest2";
  static constexpr std::string_view ManifestName = "manifest_";
  static constexpr std::string_view ManifestMD5Name = "manifest_md5";
  static constexpr std::string_view InpackManifestName = "manifest_in";
  static constexpr std::string_view ManifestPrefix = "M:";
  static constexpr std::string_view ModifyManifestName = "manifest_m";
  static constexpr std::string_view GameRoot = "Game";
  static constexpr std::string_view EmojiAtlas = "EmojiAtlas.png";
  static constexpr std::string_view ShaderBundlePrefix = "S:";
  static constexpr std::string_view ForceUpdatePrefix = "U:";
  static constexpr std::string_view InpackBundleExtension = ".orvbundle";

  static std::string InpackBundlePath;
  static std::string LocalResPath;

  static std::string ResSubFolder() { return "res_2022_3.62"; }
  // Fills LocalResPath (persistent data folder + "/res_2022_3.62/", on every platform) and
  // InpackBundlePath once and creates the local folder. A failure to create it is thrown to the
  // caller (std::system_error naming the folder); the paths then stay empty for the next try.
  static void InitPaths();
  static std::string BundleToInpackUrl(const std::string& bundleName);
  static std::string BundleToLocalFile(const std::string& bundleName);
  static std::string ManifestPath();
  static std::string InpackManifestPath();
  // Android: the path unchanged; elsewhere "file://" + path.
  static std::string PathToUrl(const std::string& path);
  // Forgets the two paths (tests).
  static void Reset();
};
