// The start-up routine's sign-on stages as a player meets them, on virtual time against real
// HTTPS servers on 127.0.0.1: the network wait and its dialog, the SSO probe (and the dialog when
// no probe passes in time), the SSO query to the probed servers, and the choice dialog of a
// failed query cycle with its raised limits.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bridge/sdk/AIhelpService.h"
#include "bridge/sdk/DesktopSupportSdk.h"
#include "launcher/signon/SignonFixture.h"

namespace signontest {
namespace {

using OrvelHybrid::HybridNetTestUtility;

const std::string kQueryPass =
    R"({"action":1,"succ":true,"err":0,"err_t":0,"l_bg":4,"bd_url_list":["https://cdn-a/h/","https://cdn-b/h\\"]})";

struct StartupTest : SignonTest {
  // The one dialog on screen must be the launcher's choice dialog for `error`.
  void ExpectChoiceDialog(const std::string& error) {
    auto dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, error + "\n" + Text("ClientError"));
    ASSERT_EQ(dialogs[0].buttons.size(), 2u);
    EXPECT_EQ(dialogs[0].buttons[0].caption, Text("ContactOfficial"));
    EXPECT_EQ(dialogs[0].buttons[0].color, (ui::Rgba{0.396f, 0.51f, 0.918f, 1.0f}));
    EXPECT_EQ(dialogs[0].buttons[1].caption, Text("TryAgain"));
    EXPECT_EQ(dialogs[0].buttons[1].color, (ui::Rgba{0.6f, 0.918f, 0.396f, 1.0f}));
  }
};

TEST_F(StartupTest, WithoutNetworkTheDialogComesOnceAfterTheFiftyFirstPollAndTryAgainGoesOn) {
  auto farm = MakeFarm(2);
  player::DeviceFacts::Current().internetReachability = player::NetworkReachability::NotReachable;
  const double start = test.Now();
  StartStartup();
  // 50 polls of 0.2 s: nothing to see.
  ASSERT_TRUE(Run([&] { return test.Now() - start >= 10.15; }, 11.0));
  EXPECT_TRUE(Dialogs().empty());
  // The 51st: the dialog.
  ASSERT_TRUE(Run([&] { return !Dialogs().empty(); }, 2.0));
  EXPECT_GE(test.Now() - start, 10.2 - 1e-6);
  auto dialogs = Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].message, Text("connect_fail"));
  ASSERT_EQ(dialogs[0].buttons.size(), 1u);
  EXPECT_EQ(dialogs[0].buttons[0].caption, Text("TryAgain"));
  EXPECT_EQ(dialogs[0].buttons[0].color, (ui::Rgba{0.6f, 0.918f, 0.396f, 1.0f}));
  // Further polls show nothing new, and nothing is probed meanwhile.
  Run([] { return false; }, 5.0);
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_TRUE(farm->Requests("ssoGetIp").empty());
  EXPECT_TRUE(SSOTesterHttpWebRequest::Testers().empty());

  // "TryAgain" ends the wait although the network is still away: the probe starts.
  ASSERT_TRUE(Press(Text("TryAgain")));
  ASSERT_TRUE(Run([&] { return farm->Requests("ssoGetIp").size() >= 2u; }, 60.0));
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(farm->Requests("ssoGetIp").size(), 2u);
}

TEST_F(StartupTest, WithNetworkTheProbeStartsInTheFirstFrameAndTheQueryGoesToAPassedServer) {
  auto farm = MakeFarm(3);
  farm->SetProbe(0, Reply::Text(kProbeFail));
  farm->SetAll(&SsoFarm::Endpoint::query, Reply::Text(kQueryPass));
  player::StoredSettings::SetString("AuthKey", "ak&1");
  OrvelHybrid::HybridDuplicate::SetUserId(42);

  StartStartup();
  test.RunFrame();
  EXPECT_EQ(SSOTesterHttpWebRequest::Testers().size(), 3u);
  EXPECT_TRUE(SSOTesterHttpWebRequest::Testing());
  // The bar as it stands in the last frame before the query is done (the answer may arrive and be
  // taken within one frame, so the value is kept from every frame until then).
  std::optional<float> progressDuringQuery;
  ASSERT_TRUE(Run(
      [&] {
        if (QueryDone()) return true;
        if (SSOTesterHttpWebRequest::AnyPassed()) progressDuringQuery = progressBar->Value();
        return false;
      },
      60.0));
  StopStartup();

  EXPECT_TRUE(Dialogs().empty());
  ASSERT_TRUE(progressDuringQuery.has_value());
  EXPECT_FLOAT_EQ(*progressDuringQuery, 0.05f);
  EXPECT_EQ(farm->Requests("ssoGetIp").size(), 3u);
  const auto queries = farm->Requests("ssoGetCBundleUrl");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].path, "/s0/api2/ssoGetCBundleUrl");  // index 0 did not pass its probe
  EXPECT_EQ(queries[0].method, "GET");
  EXPECT_EQ(queries[0].query, "ch=orvel_google&v=1.0.0&au_k=ak%261&dev_id=dev-0001&uid=42");
  EXPECT_EQ(launcher->RemoteDataRoots(),
            (std::vector<std::string>{"https://cdn-a/h/android", "https://cdn-b/h/android"}));
  EXPECT_EQ(HybridNetTestUtility::HybridCDNUrls,
            (std::vector<std::string>{"https://cdn-a/h/", "https://cdn-b/h\\"}));
  EXPECT_EQ(player::StoredSettings::GetInt("orv_loadingbg", -1), 4);
  EXPECT_EQ(QueuedReports(), 0u);
}

TEST_F(StartupTest, WhenNoProbePassesInTimeTheChoiceDialogOffersToProbeAgain) {
  auto farm = MakeFarm(2);
  farm->SetAll(&SsoFarm::Endpoint::probe, Reply::Text(kProbeFail));
  farm->SetAll(&SsoFarm::Endpoint::query, Reply::Text(kQueryPass));
  auto sdk = std::make_shared<DesktopSupportSdk>();
  AIhelpService::Instance().SetSdk(sdk);
  const double start = test.Now();

  StartStartup();
  ASSERT_TRUE(Run([&] { return !Dialogs().empty(); }, 120.0));
  EXPECT_GE(test.Now() - start, 12.0);  // only once the probes' time-out has ended the run
  EXPECT_FALSE(SSOTesterHttpWebRequest::Testing());
  ExpectChoiceDialog("[HT-001] query sso failed");
  EXPECT_EQ(farm->Requests("ssoGetIp").size(), 2u);
  EXPECT_TRUE(farm->Requests("ssoGetCBundleUrl").empty());
  // The failure is reported (queued until the service starts).
  EXPECT_EQ(QueuedReports(), 1u);

  // "ContactOfficial" opens the support FAQ and leaves the dialog up.
  ASSERT_TRUE(Press(Text("ContactOfficial")));
  test.RunFrame();
  EXPECT_EQ(sdk->Requests().size(), 1u);
  EXPECT_EQ(Dialogs().size(), 1u);

  // The servers recover; "TryAgain" probes every SSO URL again.
  farm->SetAll(&SsoFarm::Endpoint::probe, Reply::Text(kProbePass));
  ASSERT_TRUE(Press(Text("TryAgain")));
  ASSERT_TRUE(Run([&] { return QueryDone(); }, 60.0));
  StopStartup();
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(farm->Requests("ssoGetIp").size(), 4u);
  EXPECT_EQ(farm->Requests("ssoGetCBundleUrl").size(), 1u);

  // Once the query passed, the report queued before is delivered.
  ASSERT_TRUE(Run([&] { return !farm->Requests("ssoCBundleError").empty(); }, 30.0));
  const auto reports = farm->Requests("ssoCBundleError");
  const auto fields = DecodeForm(reports[0].body);
  ASSERT_EQ(fields.size(), 7u);
  const auto detail = nlohmann::json::parse(fields[4].second);
  EXPECT_EQ(detail["e"], "[HT-001] query sso failed");
  EXPECT_EQ(detail["x"], "ssoGetCBundleUrl?ch=orvel_google");
  EXPECT_EQ(fields[5], (std::pair<std::string, std::string>{"t", "1"}));
  AIhelpService::Instance().SetSdk(std::make_shared<DesktopSupportSdk>());
}

TEST_F(StartupTest, AFailedQueryCycleAsksAndTryAgainRunsTheNextCycleWithMoreAttemptsAndTime) {
  auto farm = MakeFarm(5);  // five SSO base URLs: 15 wanted attempts, so readers get 30
  StartStartup();
  ASSERT_TRUE(Run([&] { return !Dialogs().empty(); }, 600.0));
  ExpectChoiceDialog("[HT-001] query sso failed");
  EXPECT_EQ(OperatorLogCount("HybridWebDataReader: Start RetryCount=30 Timeout=40"), 90u);
  EXPECT_EQ(farm->Requests("ssoGetCBundleUrl").size(), 90u);
  // The cycle's three readers went to three different probed servers.
  std::set<std::string> paths;
  for (const auto& request : farm->Requests("ssoGetCBundleUrl")) paths.insert(request.path);
  EXPECT_EQ(paths.size(), 3u);
  EXPECT_EQ(QueuedReports(), 1u);

  ASSERT_TRUE(Press(Text("TryAgain")));
  test.RunFrame();
  EXPECT_TRUE(Dialogs().empty());
  ASSERT_TRUE(Run([&] { return !Dialogs().empty(); }, 600.0));
  ExpectChoiceDialog("[HT-001] query sso failed");
  EXPECT_EQ(OperatorLogCount("HybridWebDataReader: Start RetryCount=34 Timeout=50"), 102u);
  EXPECT_EQ(farm->Requests("ssoGetCBundleUrl").size(), 192u);
  EXPECT_EQ(QueuedReports(), 2u);
  // No probe was repeated: the query only cycles through the servers that passed.
  EXPECT_EQ(farm->Requests("ssoGetIp").size(), 5u);
  StopStartup();
}

}  // namespace
}  // namespace signontest
