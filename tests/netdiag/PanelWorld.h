#pragma once
// The world of the diagnosis panel's tests: an engine on virtual time with the panel's templates,
// HTTPS servers on loopback for the SSO probes and the CDN's "/tester", and a script layer made of
// C++ entry points (BaseDefine's lists, NetTestHelper's game-server test) under the image named by
// the build setting. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/model/TestStateInfoBase.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"
#include "netdiag/panel/NetTestPanelTemplate.h"
#include "netdiag/sso/Hybrid_SSOTester.h"
#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/code/ScriptEntryPoints.h"
#include "player/net/TextWebClient.h"
#include "player/net/WebRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestCertificateAuthority.h"
#include "support/TestEngine.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/UiInspector.h"

namespace paneltest {

using namespace OrvelHybrid;
using Urls = std::vector<std::string>;

inline constexpr const char* kImage = "Game.Logic";
inline const std::string kPass = R"({"action":0,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})";

struct PanelWorld {
  testsupport::TestEngine test;
  testsupport::TempFolder folder;
  testsupport::TestCertificateAuthority authority{folder.Path()};
  testsupport::TestCertificateAuthority::ServerFiles files = authority.IssueServerCertificate();
  testsupport::LoopbackHttpServer sso{files.certFile, files.keyFile};
  testsupport::LoopbackHttpServer cdn{files.certFile, files.keyFile};

  // What the script layer offers; none gives no list.
  std::optional<Urls> ssoUrls;
  std::optional<Urls> cdnUrls;
  std::optional<Urls> gameUrls;
  // The game-server test's calls: the addresses and the result function of each start.
  std::vector<Urls> gameStarts;
  std::vector<player::ScriptClass::ResultFunction> gameResults;
  int gameStops = 0;

  PanelWorld() {
    player::EngineLog::SetEcho(false);
    player::WebRequest::SetCaFile(authority.CaFile().string());
    RegisterNetTestPanelTemplates(test.Engine());
    player::BuildConfiguration::LoadFromText(std::string(R"({"scriptImageName":")") + kImage + "\"}");
    player::ScriptEntryPoints::Clear();
    using player::ScriptEntryPoints;
    ScriptEntryPoints::RegisterTextList(kImage, "BaseDefine", "GetServerSSOUrls", [this] { return ssoUrls; });
    ScriptEntryPoints::RegisterTextList(kImage, "BaseDefine", "GetServerCDNUrls", [this] { return cdnUrls; });
    ScriptEntryPoints::RegisterTextList(kImage, "BaseDefine", "SERVER_GAME_URL_LIST",
                                        [this] { return gameUrls; });
    ScriptEntryPoints::RegisterTestStart(
        kImage, "NetTestHelper", "StartRPCNetTest",
        [this](const Urls& urls, player::ScriptClass::ResultFunction result) {
          gameStarts.push_back(urls);
          gameResults.push_back(std::move(result));
        });
    ScriptEntryPoints::RegisterAction(kImage, "NetTestHelper", "StopRPCNetTest", [this] { ++gameStops; });
    sso.Post("/api2/ssoGetIp",
             [](const testsupport::RecordedRequest&) { return testsupport::Reply::Text(kPass); });
    HybridNetTestUtility::HybridCDNUrls.reset();
  }
  ~PanelWorld() {
    HybridNetTestUtility::HideNetTestBtn();
    test.RunFrame();
    Hybrid_SSOTester::Clear();
    player::ScriptEntryPoints::Clear();
    player::BuildConfiguration::Reset();
    player::WebRequest::SetCaFile("");
  }

  std::string SsoBase() const { return sso.Url("/api2/"); }

  HybridUI_NetTestPanel* Panel() const { return HybridUI_NetTestPanel::Instance(); }

  // Shows the panel in `context` and opens it, as a player would.
  HybridUI_NetTestPanel* Open(ENetTestPanelType context) {
    HybridNetTestUtility::ShowNetTestBtn(static_cast<int>(context));
    test.RunFrame();
    if (!Panel()) return nullptr;
    Panel()->btnOpen->Click();
    test.RunFrame();
    return Panel();
  }
  void Start() { Panel()->btnStart->Click(); }

  TestStateInfoBase& Model(ENetTestType type) const { return *Panel()->ModelOf(type); }
  ENetTestState State(ENetTestType type, std::size_t row) const {
    return Model(type).stateItems.at(row).State;
  }

  bool RunUntil(const std::function<bool()>& done, double seconds = 120) {
    return test.RunUntil(done, seconds);
  }
  // Until the run has ended and the panel has shown it (its buttons refresh a frame later).
  bool RunToEnd(double seconds = 120) {
    const bool ended =
        RunUntil([this] { return Panel() && !Panel()->IsTesting() && Panel()->TargetId == -1; }, seconds);
    test.RunFrame();
    return ended;
  }

  // The lines of the panel's body as a player reads them.
  std::vector<std::string> BodyLines() {
    for (const auto& dialog : ui::UiInspector::VisibleDialogs(test.Engine()))
      if (dialog.object == Panel()->UIContent) return dialog.lines;
    return {};
  }
};

}  // namespace paneltest
