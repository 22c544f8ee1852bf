#pragma once
// The world of a bridge test: an engine on virtual time, a fresh persistent data folder with its
// stored settings, an empty host (tests register the classes they need, each call recorded), an
// empty GlobalBridge and a capture of the engine log. Everything is put back when it goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "player/Application.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "player/host/HostBridge.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"

namespace bridgetest {

struct HostCall {
  std::string className, methodName;
  player::HostArgs args;
};

class BridgeWorld {
 public:
  BridgeWorld() {
    player::EngineLog::SetEcho(false);
    player::HostBridge::Reset();
    GlobalBridge::Clear();
    persistent = folder.Path() / "persistent";
    std::filesystem::create_directories(persistent);
    player::Application::Configure(
        {folder.Path().string(), (folder.Path() / "package").string(), persistent.string()});
    player::StoredSettings::Open((folder.Path() / "settings.json").string());
  }
  ~BridgeWorld() {
    player::StoredSettings::Close();
    GlobalBridge::Clear();
    player::HostBridge::Reset();
    player::EngineLog::SetEcho(true);
  }

  // Registers a host method that records its calls and answers with `answer`.
  void Host(const std::string& className, const std::string& methodName,
            std::function<player::HostValue(std::span<const player::HostValue>)> answer = nullptr) {
    player::HostBridge::RegisterMethod(
        className, methodName,
        [this, className, methodName, answer](std::span<const player::HostValue> args) {
          calls.push_back({className, methodName, {args.begin(), args.end()}});
          return answer ? answer(args) : player::HostValue();
        });
  }
  std::vector<HostCall> CallsOf(const std::string& methodName) const {
    std::vector<HostCall> found;
    for (const HostCall& call : calls)
      if (call.methodName == methodName) found.push_back(call);
    return found;
  }
  // The log lines that contain `fragment`, in order.
  std::vector<std::string> LogLines(const std::string& fragment = "") const {
    std::vector<std::string> found;
    for (const auto& [level, line] : log.Lines())
      if (line.find(fragment) != std::string::npos) found.push_back(line);
    return found;
  }

  testsupport::TestEngine engine;
  testsupport::TempFolder folder;
  std::filesystem::path persistent;
  player::LogCapture log;
  std::vector<HostCall> calls;
};

}  // namespace bridgetest
