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

void GameConfigDefine::Reload() {
  std::vector<std::string> urls = player::BuildConfiguration::GetStringArray("ssoBaseUrls");
  if (urls.empty()) throw player::ConfigurationError("build configuration \"ssoBaseUrls\" lists no URL");
  for (const auto& url : urls)
    if (std::string problem = SsoBaseUrlProblem(url); !problem.empty())
      throw player::ConfigurationError(problem);
  Urls() = std::move(urls);
  Loaded() = true;
}

std::string GameConfigDefine::SsoBaseUrlProblem(const std::string& url) {
  // The SSO answer names the CDN roots the code data comes from: it must come over verified TLS.
  if (!player::UrlPolicy::IsHttpsUrl(url))
    return "build configuration \"ssoBaseUrls\": an SSO base URL must be an https:// URL: " + url;
  if (url.size() < 6 || url.compare(url.size() - 6, 6, "/api2/") != 0)
    return "build configuration \"ssoBaseUrls\": an SSO base URL must end in \"/api2/\": " + url;
  return {};
}

std::vector<std::string>& GameConfigDefine::server_SSO_URLs() {
  if (!Loaded()) Reload();
  return Urls();
}

std::string GameConfigDefine::SERVER_SSO_URL() {
  auto& urls = server_SSO_URLs();
  const int last = static_cast<int>(urls.size()) - 1;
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

void GameConfigDefine::SetReleseBranch(bool value) {
  releseBranch = value;
  player::EngineLog::Info(std::string("ReleseBranch Set  : ") + (value ? "True" : "False"));
}
