#include "PlayerApp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "DiagnoseRun.h"
#include "LauncherScene.h"
#include "Presenter.h"
#include "RunSummary.h"
#include "ScriptedKeys.h"
#include "ShellScreen.h"
#include "bridge/DesktopHost.h"
#include "bridge/GlobalBridge.h"
#include "bridge/abi/ScriptBridgeApi.h"
#include "data/operators/HybridDataCryptor.h"
#include "data/operators/HybridDataOperator.h"
#include "data/util/CustomExpression.h"
#include "data/util/Format.h"
#include "data/util/Logger.h"
#include "data/util/MD5Helper.h"
#include "data/util/OrvelThreadUtils.h"
#include "dialogs/DialogComponentTypes.h"
#include "dialogs/DialogLuaBindings.h"
#include "launcher/config/ResPathDefine.h"
#include "launcher/config/StartupCheck.h"
#include "launcher/start/HybridStart.h"
#include "launcher/ui/LauncherTemplates.h"
#include "launcher/ui/Multilanguage.h"
#include "netdiag/panel/HybridUI_NetTestPanel.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/FileSystem.h"
#include "player/HeapTuning.h"
#include "player/ProjectError.h"
#include "player/ReachabilityMonitor.h"
#include "player/StoredSettings.h"
#include "player/code/ScriptEntryPoints.h"
#include "player/net/DnsResolver.h"
#include "player/net/SystemReachability.h"
#include "player/net/WebRequest.h"
#include "player/scene/SceneManager.h"
#include "script/ScriptLuaApi.h"
#include "ui/Button.h"
#include "ui/ProgressBar.h"
#include "ui/UiInspector.h"

namespace fs = std::filesystem;

namespace {

// The engine log, appended to a file in the persistent folder.
class LogFile {
 public:
  explicit LogFile(const fs::path& path) : _out(path, std::ios::app) {
    _id = player::EngineLog::AddListener([this](player::LogLevel level, const std::string& line) {
      _out << "[" << player::LogLevelName(level) << "] " << line << "\n";
      _out.flush();
    });
  }
  ~LogFile() { player::EngineLog::RemoveListener(_id); }

 private:
  std::ofstream _out;
  int _id;
};

std::string DataVersion(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return "none";
  try {
    return MD5Helper::File2MD5(path);
  } catch (const std::exception&) {
    return "unreadable";
  }
}

bool IsDiagnosisPanel(const player::SceneObject* object) {
  for (; object; object = object->Parent())
    if (object->GetComponent<OrvelHybrid::HybridUI_NetTestPanel>()) return true;
  return false;
}

// Empty when `folder` is there (made when missing) and a new file can be written in it; else why
// not, in one line.
std::string WritableFolderProblem(const std::string& folder) {
  player::FileSystem& files = player::FileSystem::Current();
  if (const player::FileResult made = files.MakeFolders(folder); !made) return made.Error();
  player::FileValue<std::unique_ptr<player::WritableFile>> probe =
      files.CreateTemporaryFor((fs::path(folder) / "write-check").string());
  if (!probe) return probe.Error();
  const std::string path = probe.Value()->Path();
  const player::FileResult closed = probe.Value()->Close();
  (void)files.Remove(path);
  return closed ? std::string() : closed.Error();
}

// Reads the build configuration and what the start-up check needs (folders, resources, device),
// then checks it: one line per problem, empty when the launcher can start. Throws
// player::ConfigurationError when the build configuration cannot be read at all.
std::vector<std::string> LoadAndCheckConfiguration(const PlayerOptions& options) {
  const fs::path app = fs::absolute(options.appFolder);
  player::Application::Configure(
      {app.string(), (app / "package").string(), fs::absolute(options.dataFolder).string()},
      player::RuntimePlatform::LinuxPlayer);
  player::BuildResources::SetFolder((app / "resources").string());
  // Reachability comes from the system and is kept current by the run's monitor; --offline
  // holds it at "not reachable" instead.
  player::DeviceInfo device = player::DeviceFacts::FromThisMachine();
  device.internetReachability =
      options.offline ? player::NetworkReachability::NotReachable : player::SystemReachability::Read();
  player::DeviceFacts::Set(device);
  player::BuildConfiguration::Load((app / "build_config.json").string());
  return OrvelHybrid::StartupCheck::Problems();
}

// Sets up every platform service from the checked build configuration.
void SetUpPlatform(const PlayerOptions& options) {
  const fs::path app = fs::absolute(options.appFolder);
  player::StoredSettings::Open((fs::absolute(options.dataFolder) / "settings.json").string());
  if (player::BuildConfiguration::Has("caFile")) {
    fs::path ca = player::BuildConfiguration::GetString("caFile");
    if (ca.is_relative()) ca = app / ca;
    player::WebRequest::SetCaFile(ca.string());
  }
  OrvelHybrid::HybridDataCryptor::Configure();
  if (player::BuildConfiguration::Has("digitAlphabet"))
    CustomExpression::Configure(player::BuildConfiguration::GetString("digitAlphabet"));
  OrvelHot::RegisterDesktopHost();
  if (options.pickImage) OrvelHot::SetDesktopPickedImage(fs::absolute(*options.pickImage).string());
  // The script layer's way in: every code image loaded from now on finds the bridge's and the
  // Lua manager's tables.
  OrvelHot::ScriptBridgeApi::Register();
  ScriptLuaApi::Register();
  player::ScriptEntryPoints::Register();
  // The name servers of the URL tester; without the setting, the system's.
  if (player::BuildConfiguration::Has("dnsServers"))
    player::DnsResolver::Shared().SetServers(player::BuildConfiguration::GetStringArray("dnsServers"));
  player::Application::SetOpenUrls(options.openUrls);
  if (options.verbose) Logger::SetDebug(true);
}

// The set-up before the launcher scene: the writable folders, the start-up check, the platform
// services. Prints one line per problem; true when the player can start.
bool SetUp(const PlayerOptions& options) {
  std::vector<std::string> problems;
  try {
    problems = LoadAndCheckConfiguration(options);
  } catch (const std::exception& e) {
    problems = {e.what()};
  }
  if (problems.empty()) {
    try {
      // The local resource folder lies under the data folder; the launcher would ask the same.
      ResPathDefine::InitPaths();
      if (const std::string problem = WritableFolderProblem(ResPathDefine::LocalResPath); !problem.empty())
        problems.push_back("the local resource folder cannot be written: " + problem);
    } catch (const std::exception& e) {
      problems.push_back(std::string("the local resource folder cannot be made: ") + e.what());
    }
  }
  if (problems.empty()) {
    try {
      SetUpPlatform(options);
    } catch (const player::ProjectError& e) {
      // A set-up error: the build configuration, or a value read from it, is missing or wrong.
      problems.push_back(e.what());
    } catch (const std::exception& e) {
      problems.push_back(std::string("unexpected failure while setting up: ") + e.what());
    }
  }
  for (const std::string& problem : problems) std::fprintf(stderr, "hybrid-player: %s\n", problem.c_str());
  return problems.empty();
}

}  // namespace

int RunPlayer(const PlayerOptions& options) {
  // Every writable path lives under the data folder: without one to write in, nothing can start.
  if (const std::string problem = WritableFolderProblem(options.dataFolder); !problem.empty()) {
    std::fprintf(stderr, "hybrid-player: the data folder cannot be written: %s\n", problem.c_str());
    return 2;
  }
  LogFile logFile(fs::path(options.dataFolder) / "player.log");
  player::EngineLog::SetEcho(options.verbose);

  player::Engine engine(std::make_shared<player::SystemClock>());
  // The earliest start-up step on the main thread, before any scene: the script layer's posts
  // to the main thread go through what it records.
  OrvelHot::OrvelThreadUtils::CaptureMainThreadInfo();
  if (!SetUp(options)) return 2;
  OrvelHybrid::RegisterLauncherTemplates(engine);
  // The script layer's templates name the toolkit's widgets and the dialogs by type, and its Lua
  // scripts reach the dialogs through the base library's bind function.
  OrvelHot::RegisterDialogComponentTypes();
  OrvelHot::DialogLuaBindings::Register();
  std::optional<player::ReachabilityMonitor> reachability;
  if (!options.offline) reachability.emplace(engine, &player::SystemReachability::Read);

  RunSummary summary;
  int reportsDelivered = 0;
  player::WebRequest::SetFinishObserver([&summary, &reportsDelivered](const player::WebRequest& request) {
    const bool success = request.Result() == player::WebRequestResult::Success;
    summary.NoteRequest(request.Url(), success, request.DownloadedBytes());
    static const std::string reportEndpoint = "ssoCBundleError";
    const std::string& url = request.Url();
    if (success && url.size() >= reportEndpoint.size() &&
        url.compare(url.size() - reportEndpoint.size(), reportEndpoint.size(), reportEndpoint) == 0)
      ++reportsDelivered;
  });
  // The launcher reports the time of its data stages in its diagnostics.
  const std::regex stageLine(R"((\w+) finish ([0-9.]+)ms spent)");
  OrvelHybrid::HybridStart::SetLogSink([&](const std::string& text, OrvelHybrid::HybridStart::LogLevel) {
    std::smatch match;
    if (std::regex_search(text, match, stageLine)) summary.NoteStage(match[1], std::stod(match[2]));
    if (options.verbose) std::fprintf(stderr, "launcher: %s\n", text.c_str());
  });
  if (options.verbose) {
    OrvelHybrid::HybridDataOperator::SetLogSink([](const std::string& tag, const std::string& text, bool) {
      std::fprintf(stderr, "%s: %s\n", tag.c_str(), text.c_str());
    });
  }

  LauncherSceneObjects scene;
  RegisterLauncherScene(scene);
  summary.SetVersionBefore("pending");
  bool versionTaken = false;

  // Scripted keys take the place of the terminal before anything reads it.
  std::unique_ptr<ScriptedKeys> scriptedKeys;
  if (options.press) {
    try {
      scriptedKeys = std::make_unique<ScriptedKeys>(*options.press);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hybrid-player: %s\n", e.what());
      return 1;
    }
  }
  Presenter presenter(stdout);
  const double started = engine.GetClock().RealtimeSeconds();
  double dialogSince = -1;
  double ssoDone = -1;
  int dialogs = 0;
  int reportsPosted = 0;  // every dialog but the network one posts an error report
  int status = 0;
  std::string outcome = "initial scene entered";
  player::SceneManager::LoadSceneAsync(0);

  // The launcher scene's step, bar and bytes, on the status line (or as plain lines).
  const auto showLauncherStatus = [&](double now) {
    const OrvelHybrid::HybridStart::Status& launcherStatus = scene.start->CurrentStatus();
    presenter.ShowStatus({launcherStatus.step,
                          scene.progressBar->Value(),
                          launcherStatus.bytesDone,
                          launcherStatus.bytesTotal,
                          {}},
                         now);
  };
  engine.RunRealtime(
      [&] {
        const double now = engine.GetClock().RealtimeSeconds();
        if (!versionTaken && !OrvelHybrid::HybridStart::_LOCAL_DATA_PATH.empty()) {
          summary.SetVersionBefore(DataVersion(OrvelHybrid::HybridStart::_LOCAL_DATA_PATH));
          versionTaken = true;
        }
        if (scene.progressBar && player::SceneManager::ActiveSceneName() == "Launcher") {
          showLauncherStatus(now);
          if (ssoDone < 0 && scene.progressBar->Value() >= 0.05f) {
            ssoDone = now;
            summary.NoteStage("NetworkAndSso", (now - started) * 1000.0);
          }
        }
        auto shown = ui::UiInspector::VisibleDialogs(engine);
        // The diagnosis panel and its entry are no launcher dialogs, and once the game's scene is
        // active what shows is the game's (its shell).
        std::erase_if(shown, [](const ui::DialogView& dialog) { return IsDiagnosisPanel(dialog.object); });
        if (player::SceneManager::ActiveSceneName() == "InitialScene") shown.clear();
        if (!shown.empty()) {
          const ui::DialogView& top = shown.front();
          if (presenter.ShowDialogIfNew(top, options.autoRetrySeconds)) {
            ++dialogs;
            if (top.message != OrvelHybrid::Multilanguage::GetString("connect_fail")) ++reportsPosted;
            summary.NoteDialog();
            dialogSince = now;
            if (options.maxDialogs && dialogs >= *options.maxDialogs) {
              std::fprintf(stderr, "hybrid-player: stopped at dialog %d: %s\n", dialogs, top.message.c_str());
              status = 2;
              outcome = "stopped at a dialog";
              return true;
            }
          }
          int key = presenter.PollKey();
          const std::string tryAgain = OrvelHybrid::Multilanguage::GetString("TryAgain");
          if (key == 0 && options.autoRetrySeconds && now - dialogSince >= *options.autoRetrySeconds) {
            for (std::size_t i = 0; i < top.buttons.size(); ++i)
              if (top.buttons[i].caption == tryAgain) key = static_cast<int>(i) + 1;
          }
          if (key >= 1 && key <= static_cast<int>(top.buttons.size()) &&
              top.buttons[static_cast<std::size_t>(key - 1)].button) {
            top.buttons[static_cast<std::size_t>(key - 1)].button->Click();
            dialogSince = now;
          }
        }
        if (options.timeoutSeconds && now - started > *options.timeoutSeconds) {
          status = 3;
          outcome = "timed out";
          return true;
        }
        const bool entered = player::SceneManager::ActiveSceneName() == "InitialScene";
        if (entered && !engine.Find("HybridSceneChanger")) return true;
        // Quitting ends the loop after the frame that asked for it; a game that quits in its
        // scene has been entered all the same.
        if (player::Application::QuitRequested()) {
          if (!entered) outcome = "the game quit";
          return true;
        }
        return false;
      },
      options.fps);
  presenter.EndLine();

  // The diagnosis stands in for the script layer; the game's own quit does not cut it short.
  const bool entered = player::SceneManager::ActiveSceneName() == "InitialScene";
  if (options.diagnose && status == 0 && entered) {
    const DiagnoseOutcome diagnosis = RunDiagnosis(engine, presenter, options.fps, options.timeoutSeconds);
    status = diagnosis.status;
    summary.SetGameEnd(std::string("diagnosis: ") + diagnosis.end);
  } else if (options.keepRunningSeconds && status == 0 && !player::Application::QuitRequested()) {
    // The game after the hand-over: it runs until it quits, q is pressed or the time is up. Its
    // screen is drawn when it changes; keys press its buttons. A repair goes through the
    // launcher scene again, whose bar shows meanwhile.
    const double since = engine.GetClock().RealtimeSeconds();
    std::string end;
    engine.RunRealtime(
        [&] {
          const double now = engine.GetClock().RealtimeSeconds();
          if (scene.progressBar && player::SceneManager::ActiveSceneName() == "Launcher")
            showLauncherStatus(now);
          const ShellScreen screen = ShellScreen::Read(engine);
          presenter.ShowScreenIfChanged(screen.Text());
          if (scriptedKeys) scriptedKeys->Step(screen.Layout(), screen.Empty(), now);
          const char key = presenter.PollChar();
          if (key && key != 'q') screen.Press(key);
          if (player::Application::QuitRequested()) {
            end = "the game quit (QuitGame)";
          } else if (key == 'q') {
            end = "q pressed";
          } else if (now - since > *options.keepRunningSeconds) {
            end = "still running after " + OrvelHot::Format("{0}", *options.keepRunningSeconds) + " s";
            status = 3;
          }
          return !end.empty();
        },
        options.fps);
    summary.SetGameEnd(end);
  } else if (player::Application::QuitRequested()) {
    summary.SetGameEnd("the game quit (QuitGame)");
  }
  summary.SetScriptSlots(GlobalBridge::FilledSlots());

  if (!OrvelHybrid::HybridStart::_LOCAL_DATA_PATH.empty())
    summary.SetVersionAfter(DataVersion(OrvelHybrid::HybridStart::_LOCAL_DATA_PATH));
  if (status == 0) summary.NoteStage("Total", (engine.GetClock().RealtimeSeconds() - started) * 1000.0);

  // The poster sends the reports one by one after their dialogs; a player that exits at once
  // would lose the last ones (always the one of the dialog it stopped at). Frames go on, for a
  // bounded time, until each dialog's report has been delivered.
  const double drainStarted = engine.GetClock().RealtimeSeconds();
  engine.RunRealtime(
      [&] {
        return reportsDelivered >= reportsPosted || engine.GetClock().RealtimeSeconds() - drainStarted > 10.0;
      },
      options.fps);
  if (reportsDelivered < reportsPosted)
    std::fprintf(stderr, "hybrid-player: %d of %d error reports not delivered\n",
                 reportsPosted - reportsDelivered, reportsPosted);
  summary.Print(stdout, outcome);
  player::WebRequest::SetFinishObserver(nullptr);
  return status;
}

int PlayerMain(int argc, char** argv) {
  // The update makes and drops several blocks of the data's size; keep them warm for reuse.
  player::KeepLargeBlocksWarm();
  std::string error;
  auto options = PlayerOptions::Parse(argc, argv, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "hybrid-player: %s\n\n", error.c_str());
    std::fputs(PlayerOptions::Usage(), error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 1;
  }
  return RunPlayer(*options);
}
