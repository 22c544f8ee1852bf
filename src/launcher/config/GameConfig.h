#pragma once
// The client version text and the release flag of the build. Main thread only.
#include <string>
#include <string_view>

namespace Assets::Plugins {

class GameConfig {
 public:
  static constexpr std::string_view MinPatchVersion = "4.0.83";
  static int BundleVersionCode;

  static bool ReleseBranch();
  // Also writes "ReleseBranch Set  : True" (or False) to the engine log.
  static void SetReleseBranch(bool value);

  // "4.0.87" on a release build; otherwise "4.0.87." + month, day, hour, minute (two digits each)
  // of the device's local time, read anew on every call.
  static std::string Version();
  static std::string GetVersion() { return Version(); }
  static std::string ResSubFolder() { return "res_2022_3.62"; }

 private:
  static bool releseBranch;
};

}  // namespace Assets::Plugins
