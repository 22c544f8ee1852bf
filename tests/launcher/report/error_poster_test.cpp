// The error poster against real HTTPS servers on 127.0.0.1 and virtual time: the report form,
// the queue that waits for a passed SSO probe, the half-second pace, requeueing and switching
// servers on connection and protocol errors, and the poster's end after Finished.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "launcher/report/HybridHelper.h"
#include "launcher/signon/SignonFixture.h"

namespace signontest {
namespace {

using OrvelHybrid::HybridErrorPoster;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct PosterTest : SignonTest {
  std::unique_ptr<SsoFarm> farm;

  void SetUp() override {
    SignonTest::SetUp();
    farm = MakeFarm(2);
    farm->SetClock([clock = test.Engine().ClockPtr()] { return clock->RealtimeSeconds(); });
  }
  void TearDown() override {
    SignonTest::TearDown();
    farm.reset();
  }
  // Probes the configured SSO URLs, as the launcher does, and waits for the first pass.
  void Probe() {
    SSOTesterHttpWebRequest::Init(GameConfigDefine::server_SSO_URLs());
    SSOTesterHttpWebRequest::TestUrls();
    ASSERT_TRUE(Run([] { return SSOTesterHttpWebRequest::AnyPassed(); }, 60.0));
  }
  static std::string ErrorOf(const std::string& body) {
    return nlohmann::json::parse(DecodeForm(body).at(4).second).at("e").get<std::string>();
  }
};

TEST_F(PosterTest, TheFormCarriesTheFieldsAndTheDetailMembersInOrder) {
  HybridErrorPoster::PostError(1, "777", "[HT-004] read secondary m failed", "");
  EXPECT_EQ(QueuedReports(), 1u);
  // The device id cannot be read (no saved id, the host throws): the report still goes, with "".
  hostDeviceId.reset();
  OrvelHybrid::HybridDuplicate::ResetState();
  fs::remove(persistent / "dvid.bin");
  player::StoredSettings::DeleteKey("DeviceId");
  HybridErrorPoster::PostError(3, "8", "script error", "stack: a\nb & c");
  EXPECT_EQ(QueuedReports(), 2u);

  HybridErrorPoster::StartService();
  Probe();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 2u; }, 30.0));
  const auto reports = farm->Reports();

  const Fields first = DecodeForm(reports[0].body);
  ASSERT_EQ(first.size(), 7u);
  const std::vector<std::string> names = {"ch", "d_id", "d_m", "c_v", "e_t", "t", "l_u"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(first[i].first, names[i]);
  EXPECT_EQ(first[0].second, "orvel_google");
  EXPECT_EQ(first[1].second, "dev-0001");
  EXPECT_EQ(first[2].second, "TestPhone 3");
  EXPECT_EQ(first[3].second, "1.0.0");
  EXPECT_EQ(first[5].second, "1");
  EXPECT_EQ(first[6].second, "777");
  const auto detail = nlohmann::ordered_json::parse(first[4].second);
  std::vector<std::string> members;
  for (const auto& [key, value] : detail.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"d", "e", "x", "h", "s", "n", "t"}));
  EXPECT_TRUE(std::regex_match(detail["d"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d-\d{3})")));
  EXPECT_EQ(detail["e"], "[HT-004] read secondary m failed");
  EXPECT_EQ(detail["x"], "");
  EXPECT_EQ(detail["h"], "");
  EXPECT_EQ(detail["s"], "Linux 6.1 test@@Linux");
  EXPECT_EQ(detail["n"], 2);
  EXPECT_TRUE(detail["t"].is_number());

  const Fields second = DecodeForm(reports[1].body);
  EXPECT_EQ(second[1].second, "");  // no device id
  EXPECT_EQ(second[5].second, "3");
  EXPECT_EQ(nlohmann::json::parse(second[4].second)["x"], "stack: a\nb & c");
}

TEST_F(PosterTest, ReportsQueuedBeforeTheProbePassedAreSentInOrderHalfASecondApart) {
  HybridErrorPoster::PostError(1, "1", "first", "");
  HybridErrorPoster::PostError(1, "1", "second", "");
  HybridErrorPoster::StartService();
  Run([] { return false; }, 3.0);  // no probe yet: nothing is sent
  EXPECT_TRUE(farm->Reports().empty());
  EXPECT_EQ(QueuedReports(), 2u);

  Probe();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 2u; }, 30.0));
  const auto reports = farm->Reports();
  EXPECT_EQ(ErrorOf(reports[0].body), "first");
  EXPECT_EQ(ErrorOf(reports[1].body), "second");
  EXPECT_EQ(reports[0].base, 0);
  EXPECT_GE(reports[1].at - reports[0].at, 0.5 - 1e-6);
  EXPECT_EQ(QueuedReports(), 0u);
}

TEST_F(PosterTest, ARefusingServerPutsTheFormBackAndTheNextAttemptGoesToTheNextServer) {
  testsupport::LoopbackHttpServer firstServer(serverFiles.certFile, serverFiles.keyFile);
  firstServer.Post("/api2/ssoGetIp", [](const RecordedRequest&) { return Reply::Text(kProbePass); });
  ConfigureSso({firstServer.Url("/api2/"), farm->Bases()[1]});
  Probe();
  ASSERT_TRUE(Run([] { return SSOTesterHttpWebRequest::PassedCollection().size() == 2u; }, 60.0));
  firstServer.Stop();  // from now on it refuses connections

  HybridErrorPoster::PostError(1, "1", "A", "");
  HybridErrorPoster::PostError(1, "1", "B", "");
  HybridErrorPoster::StartService();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 2u; }, 60.0));
  const auto reports = farm->Reports();
  // "A" failed on the first server and went behind "B"; both reached the second server.
  EXPECT_EQ(ErrorOf(reports[0].body), "B");
  EXPECT_EQ(ErrorOf(reports[1].body), "A");
  EXPECT_EQ(reports[0].base, 1);
  EXPECT_EQ(reports[1].base, 1);
  ASSERT_TRUE(Run([&] { return QueuedReports() == 0u; }, 5.0));
}

TEST_F(PosterTest, AProtocolErrorAlsoSwitchesAndAfterTheLastServerTheFirstComesAgain) {
  Probe();
  ASSERT_TRUE(Run([] { return SSOTesterHttpWebRequest::PassedCollection().size() == 2u; }, 60.0));
  farm->FailReports(0, 3);  // one poster run: three attempts
  farm->FailReports(1, 3);
  HybridErrorPoster::PostError(1, "1", "only", "");
  HybridErrorPoster::StartService();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() >= 7u; }, 120.0));
  std::vector<int> bases;
  for (const auto& report : farm->Reports()) bases.push_back(report.base);
  EXPECT_EQ(bases, (std::vector<int>{0, 0, 0, 1, 1, 1, 0}));
  ASSERT_TRUE(Run([&] { return QueuedReports() == 0u; }, 5.0));
}

TEST_F(PosterTest, FinishedEndsThePosterOnceItsQueueIsEmpty) {
  HybridErrorPoster::StartService();
  Probe();
  Run([] { return false; }, 1.0);
  HybridErrorPoster::Finished();
  EXPECT_FALSE(HybridErrorPoster::HasInstance());
  const double finishedAt = test.Now();
  ASSERT_TRUE(Run([&] { return test.Engine().Find("HybridErrorPoster") == nullptr; }, 5.0));
  EXPECT_LE(test.Now() - finishedAt, 0.5 + 1.0 / 60.0 + 1e-6);

  // A report made afterwards (here through the script layer's entry) gets a fresh poster, which
  // sends only once its service has been started.
  HybridHelper::PostError(2, "5", "later", "");
  ASSERT_TRUE(HybridErrorPoster::HasInstance());
  EXPECT_EQ(QueuedReports(), 1u);
  Run([] { return false; }, 2.0);
  EXPECT_TRUE(farm->Reports().empty());
  HybridErrorPoster::StartService();
  ASSERT_TRUE(Run([&] { return farm->Reports().size() == 1u; }, 10.0));
  EXPECT_EQ(DecodeForm(farm->Reports()[0].body).at(5).second, "2");
}

TEST(PosterWithoutEngineTest, TheScriptLayerEntryDoesNothingWithoutAnEngine) {
  ASSERT_FALSE(player::Engine::HasCurrent());
  HybridHelper::PostError(1, "1", "x", "");
  HybridHelper::Finished();
  EXPECT_FALSE(HybridErrorPoster::HasInstance());
}

}  // namespace
}  // namespace signontest
