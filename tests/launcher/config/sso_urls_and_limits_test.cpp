// The build settings the trust rules read: the SSO base URLs (https only, by the web layer's rule)
// and the manifest's body limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/config/DownloadLimits.h"
#include "launcher/config/GameConfigDefine.h"
#include "player/BuildConfiguration.h"
#include "player/net/UrlPolicy.h"

namespace {

using OrvelHybrid::DownloadLimits;

struct BuildSettingsTest : ::testing::Test {
  void TearDown() override { player::BuildConfiguration::Reset(); }
};

// The SSO base URLs are judged by the web layer's own rule, so that a URL the configuration takes
// is one the requests fetch.
TEST_F(BuildSettingsTest, AnSsoBaseUrlMustBeWhatTheWebLayerFetches) {
  struct Case {
    const char* url;
    bool usable;
  };
  const Case cases[] = {
      {"https://sso.example:9443/api2/", true},
      {"HTTPS://127.0.0.1/api2/", true},
      {"http://sso.example/api2/", false},
      {"file:///srv/sso/api2/", false},
      {"//sso.example/api2/", false},
      {"https:///api2/", false},  // no host, though libcurl would read one
      {"https://sso.example/api/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(!GameConfigDefine::SsoBaseUrlProblem(c.url).has_value(), c.usable);
    EXPECT_EQ(player::UrlPolicy::IsHttpsUrl(c.url), c.usable || std::string(c.url).ends_with("/api/"));
  }
}

TEST_F(BuildSettingsTest, TheManifestLimitIsAWholeByteCountWithADefault) {
  struct Case {
    const char* value;                   // JSON text of "manifestMaxBytes"; null: absent
    std::optional<std::uint64_t> limit;  // none: a configuration error
  };
  const Case cases[] = {
      {nullptr, DownloadLimits::kDefaultManifestBytes},
      {"1", 1},
      {"65536", 65536},
      {"2147483647", 2147483647},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"2147483648", std::nullopt},
      {"1e300", std::nullopt},
      {"4096.5", std::nullopt},
      {"\"4096\"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    player::BuildConfiguration::LoadFromText(c.value ? std::string("{\"manifestMaxBytes\":") + c.value + "}"
                                                     : std::string("{}"));
    if (c.limit) {
      EXPECT_EQ(DownloadLimits::ManifestBytes(), *c.limit);
      EXPECT_TRUE(DownloadLimits::ConfigurationProblems().empty());
    } else {
      EXPECT_THROW(DownloadLimits::ManifestBytes(), player::ConfigurationError);
      EXPECT_EQ(DownloadLimits::ConfigurationProblems(),
                std::vector<std::string>{
                    "build configuration \"manifestMaxBytes\" must be an integer from 1 to 2147483647"});
    }
  }
  // A length from a list line or a manifest never means "no limit".
  EXPECT_EQ(DownloadLimits::OfLength(0), 1u);
  EXPECT_EQ(DownloadLimits::OfLength(-7), 1u);
  EXPECT_EQ(DownloadLimits::OfLength(4096), 4096u);
}

}  // namespace
