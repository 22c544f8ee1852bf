/*
 * Checks, caches and indexes the configured SSO URLs. The first use of server_SSO_URLs goes
 * through Reload, which stores the list only if ConfigurationProblems finds nothing, and
 * SERVER_SSO_URL then picks from it by the shared ssoUrlIndex. The channel name and the release
 * flag do not depend on that list.
 */
#include "launcher/config/GameConfigDefine.h"

#include <algorithm>

#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "player/net/UrlPolicy.h"

int GameConfigDefine::ssoUrlIndex = 0;
bool GameConfigDefine::releseBranch = true;

namespace {
std::vector<std::string>& Urls() {
  static std::vector<std::string> urls;
  return urls;
}
bool& Loaded() {
  static bool loaded = false;
  return loaded;
}
}  // namespace

namespace {
constexpr const char* kUrlsKey = "ssoBaseUrls";
}  // namespace

std::optional<std::string> GameConfigDefine::SsoBaseUrlProblem(std::string_view url) {
  // The SSO answer names the CDN roots the code data comes from: it must come over verified TLS,
  // by the web layer's own rule.
  if (!player::UrlPolicy::IsHttpsUrl(url)) return "is not an https URL";
  // The match is exact, so a URL that lacks the final slash is refused.
  if (!url.ends_with("/api2/")) return "does not end in \"/api2/\"";
  return std::nullopt;
}

std::vector<std::string> GameConfigDefine::ConfigurationProblems() {
  std::vector<std::string> urls;
  try {
    urls = player::BuildConfiguration::GetStringArray(kUrlsKey);
  } catch (const player::ConfigurationError& e) {
    // With no list to go through, the read error is the only problem reported.
    return {e.what()};
  }
  if (urls.empty()) return {std::string("build configuration \"") + kUrlsKey + "\" lists no URL"};
  std::vector<std::string> problems;
  // Goes on past a bad entry so that one run reports them all. Entries are numbered from 1 in the
  // text: i = 0 is "entry 1".
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (const auto problem = SsoBaseUrlProblem(urls[i]))
      problems.push_back(std::string("build configuration \"") + kUrlsKey + "\" entry " +
                         std::to_string(i + 1) + " " + *problem);
  }
  return problems;
}

void GameConfigDefine::Reload() {
  // Checking comes before storing, so a bad configuration leaves the URLs loaded earlier in place.
  if (const std::vector<std::string> problems = ConfigurationProblems(); !problems.empty())
    throw player::ConfigurationError(problems.front());
  Urls() = player::BuildConfiguration::GetStringArray(kUrlsKey);
  // Set last: if the first load throws, the next use tries it again.
  Loaded() = true;
}

// Hands out the cached list itself, so a caller's changes to it last until the next Reload.
std::vector<std::string>& GameConfigDefine::server_SSO_URLs() {
  if (!Loaded()) Reload();
  return Urls();
}

std::string GameConfigDefine::SERVER_SSO_URL() {
  auto& urls = server_SSO_URLs();
  const int last = static_cast<int>(urls.size()) - 1;
  // With two URLs, an index of 5 becomes 1 and an index of -3 becomes 0.
  if (ssoUrlIndex > last) ssoUrlIndex = last;
  if (ssoUrlIndex < 0) ssoUrlIndex = 0;
  return urls[static_cast<std::size_t>(ssoUrlIndex)];
}

std::string GameConfigDefine::GetChannelName() {
  std::string channel = player::StoredSettings::GetString(std::string(DevTestChannel), "");
  return channel.empty() ? "orvel_google" : channel;
}

bool GameConfigDefine::ReleseBranch() {
  return releseBranch;
}

// This flag is separate from the one in GameConfig: setting either leaves the other unchanged.
void GameConfigDefine::SetReleseBranch(bool value) {
  releseBranch = value;
  player::EngineLog::Info(std::string("ReleseBranch Set  : ") + (value ? "True" : "False"));
}
