#pragma once
// The distribution channel and the SSO base URLs of the build. The URLs come from the build
// configuration ("ssoBaseUrls"), each an https URL ending in "/api2/", in order of preference.
// Main thread only.
#include <optional>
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

  // Reads the URLs from the build configuration again (start-up and tests); throws
  // player::ConfigurationError with the first of ConfigurationProblems().
  static void Reload();

  // Why `url` cannot be an SSO base URL (it must be an https URL that ends in "/api2/"), worded
  // after "entry N "; none when it can.
  static std::optional<std::string> SsoBaseUrlProblem(std::string_view url);
  // The problems of the configured "ssoBaseUrls", one line each naming the key (and the entry);
  // empty when the list is usable.
  static std::vector<std::string> ConfigurationProblems();

 private:
  static bool releseBranch;
};
