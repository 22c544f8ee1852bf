// The build settings the trust rules read: the SSO base URLs (https only, ending in "/api2/") and
// the manifest's body limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "launcher/config/DownloadLimits.h"
#include "launcher/config/GameConfigDefine.h"
#include "player/BuildConfiguration.h"

namespace {

using OrvelHybrid::DownloadLimits;

struct BuildSettingsTest : ::testing::Test {
  void TearDown() override { player::BuildConfiguration::Reset(); }
};

TEST_F(BuildSettingsTest, AnSsoBaseUrlMustBeHttpsAndEndInApi2) {
  struct Case {
    const char* url;
    bool usable;
  };
  const Case cases[] = {
      {"https://sso.example:9443/api2/", true}, {"HTTPS://127.0.0.1/api2/", true},
      {"http://sso.example/api2/", false},      {"file:///srv/sso/api2/", false},
      {"//sso.example/api2/", false},           {"https://sso.example/api/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string problem = GameConfigDefine::SsoBaseUrlProblem(c.url);
    EXPECT_EQ(problem.empty(), c.usable) << problem;
    if (!c.usable) EXPECT_EQ(problem.rfind("build configuration \"ssoBaseUrls\": ", 0), 0u) << problem;
  }
  // Reload refuses a list with one such entry, naming it; the URLs read before stay.
  player::BuildConfiguration::LoadFromText(R"({"ssoBaseUrls":["https://a/api2/"]})");
  GameConfigDefine::Reload();
  player::BuildConfiguration::LoadFromText(R"({"ssoBaseUrls":["https://a/api2/","http://b/api2/"]})");
  try {
    GameConfigDefine::Reload();
    ADD_FAILURE() << "a plain-http SSO base URL was taken";
  } catch (const player::ConfigurationError& e) {
    EXPECT_NE(std::string(e.what()).find("http://b/api2/"), std::string::npos) << e.what();
  }
  EXPECT_EQ(GameConfigDefine::server_SSO_URLs(), std::vector<std::string>{"https://a/api2/"});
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
    } else {
      EXPECT_THROW(DownloadLimits::ManifestBytes(), player::ConfigurationError);
    }
  }
  // A length from a list line or a manifest never means "no limit".
  EXPECT_EQ(DownloadLimits::OfLength(0), 1u);
  EXPECT_EQ(DownloadLimits::OfLength(-7), 1u);
  EXPECT_EQ(DownloadLimits::OfLength(4096), 4096u);
}

}  // namespace
