#pragma once
// The distribution channel and the SSO base URLs of the build. The URLs come from the build
// configuration ("ssoBaseUrls"), each an https:// URL ending in "/api2/", in order of preference.
// Main thread only.
#include <string>
#include <string_view>
#include <vector>

class GameConfigDefine {
 public:
  // The stored-settings key under which a channel name may override the build's default.
  static constexpr std::string_view DevTestChannel = "ChannelName";
  static int ssoUrlIndex;

  // The SSO base URLs, read from the build configuration when first used.
  static std::vector<std::string>& server_SSO_URLs();
  static std::vector<std::string>& ServerSSOUrls() { return server_SSO_URLs(); }
  // The entry at ssoUrlIndex clamped into the list (the clamped index is stored back).
  static std::string SERVER_SSO_URL();
  // The stored "ChannelName" when neither null nor empty, else "orvel_google".
  static std::string GetChannelName();

  static bool ReleseBranch();
  static void SetReleseBranch(bool value);
  static std::string ResSubFolder() { return "res_2022_3.62"; }

  // Reads the URLs from the build configuration again (start-up and tests). Throws
  // player::ConfigurationError when the list is missing or empty or an entry is not usable.
  static void Reload();
  // What is wrong with `url` as an SSO base URL (not an absolute https URL, not ending in
  // "/api2/"), as one line naming the key; empty when it is usable. Reload applies it to every
  // entry; a check of the configuration at start can apply the same rule.
  static std::string SsoBaseUrlProblem(const std::string& url);

 private:
  static bool releseBranch;
};
