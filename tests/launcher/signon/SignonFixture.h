#pragma once
// Shared fixture of the sign-on tests (network wait, SSO probe and query, error reports): the
// launcher scene (LauncherScene.h) with the identity sources under the test's control, and SSO
// servers on one real HTTPS loopback server trusted through a private test CA. Each SSO base URL is
// "<server>/s<N>/api2/"; what its probe, query and report endpoints answer can be changed while
// the launcher runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/operators/HybridDataOperator.h"
#include "launcher/LauncherScene.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/identity/HybridDuplicate.h"
#include "launcher/start/HybridStart.h"
#include "netdiag/model/HybridNetTestUtility.h"
#include "netdiag/sso/SSOTesterHttpWebRequest.h"
#include "player/BuildConfiguration.h"
#include "player/DeviceFacts.h"
#include "player/StoredSettings.h"
#include "player/host/HostBridge.h"
#include "player/net/WebForm.h"
#include "player/net/WebRequest.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificateAuthority.h"

namespace signontest {

namespace fs = std::filesystem;
using OrvelHot::SSOTester::SSOTesterHttpWebRequest;
using OrvelHybrid::HybridStart;
using testsupport::RecordedRequest;
using testsupport::Reply;

inline const std::string kProbePass = R"({"action":1,"succ":true,"err":0,"err_t":0,"ip":"127.0.0.1"})";
inline const std::string kProbeFail = R"({"action":1,"succ":false,"err":9,"err_t":0,"ip":""})";

// The SSO servers: base URL N is "<https server>/s<N>/api2/".
class SsoFarm {
 public:
  struct Endpoint {
    Reply probe = Reply::Text(kProbePass);
    Reply query = Reply::Text("", 500);
    Reply report = Reply::Text("ok");
  };

  SsoFarm(const fs::path& cert, const fs::path& key, int count) : _server(cert, key) {
    for (int i = 0; i < count; ++i) {
      _endpoints.emplace_back();
      _reportFailures.push_back(0);
      const std::string prefix = "/s" + std::to_string(i) + "/api2/";
      _server.Post(prefix + "ssoGetIp",
                   [this, i](const RecordedRequest&) { return Take(i, &Endpoint::probe); });
      _server.Get(prefix + "ssoGetCBundleUrl",
                  [this, i](const RecordedRequest&) { return Take(i, &Endpoint::query); });
      _server.Post(prefix + "ssoCBundleError", [this, i](const RecordedRequest& request) {
        std::lock_guard lock(_mutex);
        _reports.push_back({i, _now ? _now() : 0.0, request.body});
        auto& failures = _reportFailures[static_cast<std::size_t>(i)];
        if (failures > 0) {
          --failures;
          return Reply::Text("busy", 500);
        }
        return _endpoints[static_cast<std::size_t>(i)].report;
      });
    }
  }

  std::vector<std::string> Bases() const {
    std::vector<std::string> bases;
    for (std::size_t i = 0; i < _endpoints.size(); ++i)
      bases.push_back(_server.Url("/s" + std::to_string(i) + "/api2/"));
    return bases;
  }
  void SetProbe(int i, Reply reply) { Set(i, &Endpoint::probe, std::move(reply)); }
  void SetQuery(int i, Reply reply) { Set(i, &Endpoint::query, std::move(reply)); }
  void SetAll(Reply Endpoint::*which, const Reply& reply) {
    for (int i = 0; i < static_cast<int>(_endpoints.size()); ++i) Set(i, which, reply);
  }

  // Requests whose path ends with `endpoint` ("ssoGetIp", ...), in arrival order.
  std::vector<RecordedRequest> Requests(const std::string& endpoint) const {
    std::vector<RecordedRequest> found;
    for (auto& request : _server.Requests())
      if (request.path.size() >= endpoint.size() &&
          request.path.compare(request.path.size() - endpoint.size(), endpoint.size(), endpoint) == 0)
        found.push_back(request);
    return found;
  }
  testsupport::LoopbackHttpServer& Server() { return _server; }

  // Every error report received: base index, virtual time, form body.
  struct Report {
    int base;
    double at;
    std::string body;
  };
  std::vector<Report> Reports() const {
    std::lock_guard lock(_mutex);
    return _reports;
  }
  // The next `count` reports to base `i` are answered with HTTP 500.
  void FailReports(int i, int count) {
    std::lock_guard lock(_mutex);
    _reportFailures[static_cast<std::size_t>(i)] = count;
  }
  // The clock the report times are read from (thread-safe).
  void SetClock(std::function<double()> now) {
    std::lock_guard lock(_mutex);
    _now = std::move(now);
  }

 private:
  Reply Take(int i, Reply Endpoint::*which) {
    std::lock_guard lock(_mutex);
    return _endpoints[static_cast<std::size_t>(i)].*which;
  }
  void Set(int i, Reply Endpoint::*which, Reply reply) {
    std::lock_guard lock(_mutex);
    _endpoints[static_cast<std::size_t>(i)].*which = std::move(reply);
  }

  mutable std::mutex _mutex;
  std::vector<Endpoint> _endpoints;
  std::vector<int> _reportFailures;
  std::vector<Report> _reports;
  std::function<double()> _now;
  testsupport::LoopbackHttpServer _server;  // last: its handlers use the members above
};

// The fields of a URL-encoded form body, in order.
inline std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
  auto decode = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (!body.empty() && start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(start, end - start);
    const std::size_t eq = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, eq)),
                        eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

class SignonTest : public launchertest::LauncherScene {
 public:
  static constexpr const char* kHybridId = "hyb7";

  testsupport::TestCertificateAuthority authority{temp.Path()};
  testsupport::TestCertificateAuthority::ServerFiles serverFiles = authority.IssueServerCertificate();
  std::vector<std::string> operatorLogs;  // "<tag>: <text>" of the data operators
  // What the host answers for the device id; none: the call throws.
  std::optional<std::string> hostDeviceId = std::string("dev-0001");

  SignonTest() : LauncherScene(kHybridId) {}

 protected:
  void Prepare() override {
    player::DeviceInfo device;
    device.systemLanguage = "English";
    device.deviceModel = "TestPhone 3";
    device.operatingSystem = "Linux 6.1 test";
    device.operatingSystemFamily = "Linux";
    device.internetReachability = player::NetworkReachability::ReachableViaLocalAreaNetwork;
    player::DeviceFacts::Set(device);
    player::StoredSettings::Open((temp.Path() / "settings.json").string());
    OrvelHybrid::HybridDuplicate::ResetState();
    player::HostBridge::Reset();
    player::HostBridge::RegisterMethod(OrvelHybrid::HybridDuplicate::DEVICE_ID_JAVA_CLASS,
                                       OrvelHybrid::HybridDuplicate::DEVICE_ID_JAVA_METHOD,
                                       [this](std::span<const player::HostValue>) -> player::HostValue {
                                         if (!hostDeviceId)
                                           throw std::runtime_error("java.lang.SecurityException");
                                         return *hostDeviceId;
                                       });
    OrvelHybrid::HybridErrorPoster::SetDeviceIdSource(
        [] { return OrvelHybrid::HybridDuplicate::GetDeviceId(); });
    player::WebRequest::SetCaFile(authority.CaFile().string());
    OrvelHybrid::HybridDataOperator::SetLogSink([this](const std::string& tag, const std::string& text,
                                                       bool) { operatorLogs.push_back(tag + ": " + text); });
    ConfigureSso({"https://127.0.0.1:1/s0/api2/"});
  }

  void TearDown() override {
    if (_routine) launcher->StopRoutine(*_routine);
    SSOTesterHttpWebRequest::Clear();
    OrvelHybrid::HybridDataOperator::SetLogSink({});
    OrvelHybrid::HybridErrorPoster::SetDeviceIdSource({});
    OrvelHybrid::HybridNetTestUtility::HybridCDNUrls.reset();
    OrvelHybrid::HybridDuplicate::ResetState();
    player::HostBridge::Reset();
    player::WebRequest::SetCaFile("");
    player::StoredSettings::Close();
    HybridStart::UserId = 0;
    LauncherScene::TearDown();
  }

 public:
  // The build's SSO base URLs (and the identity key of this test build).
  static void ConfigureSso(const std::vector<std::string>& bases) {
    nlohmann::json config;
    config["ssoBaseUrls"] = bases;
    config["identityKey"] = "Test-Key-16chars";
    player::BuildConfiguration::LoadFromText(config.dump());
    GameConfigDefine::Reload();
  }

  std::unique_ptr<SsoFarm> MakeFarm(int count) {
    auto farm = std::make_unique<SsoFarm>(serverFiles.certFile, serverFiles.keyFile, count);
    ConfigureSso(farm->Bases());
    return farm;
  }

  // Starts the launcher's start-up routine.
  void StartStartup() { _routine = launcher->StartRoutine(launcher->HybridStartup()); }
  bool StartupRunning() const { return _routine && launcher->IsRoutineRunning(*_routine); }
  void StopStartup() {
    if (_routine) launcher->StopRoutine(*_routine);
    _routine.reset();
  }
  // True once the start-up has left the SSO query (it logs the local paths next).
  bool QueryDone() const {
    for (const auto& line : logs)
      if (line.rfind("HybridStartup _LOCAL_MANIFEST_PATH = ", 0) == 0) return true;
    return false;
  }

  // Runs frames until `done` holds or `maxSimSeconds` of virtual time have passed. The SSO probes
  // answer on worker threads in real time; while one is open, the virtual clock waits for it
  // (every probe server here answers), so a probe is never overtaken by its own time-out.
  bool Run(const std::function<bool()>& done, double maxSimSeconds) {
    const double end = test.Now() + maxSimSeconds;
    while (!done()) {
      if (test.Now() >= end) return done();
      WaitForOpenProbes();
      test.RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(100));  // real time for sockets
    }
    return true;
  }
  static void WaitForOpenProbes() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto open = [] {
      for (const auto& tester : SSOTesterHttpWebRequest::Testers())
        if (tester->Status() == OrvelHot::SSOTester::TestStatus::Pending) return true;
      return false;
    };
    while (open() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::size_t OperatorLogCount(const std::string& line) const {
    std::size_t n = 0;
    for (const auto& entry : operatorLogs) n += entry == line;
    return n;
  }

 private:
  std::optional<std::uint64_t> _routine;
};

}  // namespace signontest
