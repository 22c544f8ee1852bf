#include "bench/BenchFlow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "data/operators/HybridDataCryptor.h"
#include "data/util/MD5Helper.h"
#include "launcher/config/RuntimeData.h"
#include "launcher/scene/HybridSceneChanger.h"
#include "launcher/start/HybridStart.h"
#include "launcher/ui/LauncherTemplates.h"
#include "launcher/ui/Multilanguage.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/net/WebRequest.h"
#include "player/scene/SceneManager.h"
#include "ui/ProgressBar.h"
#include "ui/UiInspector.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The start component with the start-up routine's data part: what HybridStartup does once the
// SSO query delivered the CDN roots (those are set by the benchmark instead).
class BenchLauncher final : public OrvelHybrid::HybridStart {
 public:
  player::Routine DataStagesAndEntry() {
    OrvelHybrid::HybridSceneChanger::Prepare();
    co_await PrepareLocalData();
    co_await UpdateHybridData();
    co_await LoadData();
    _loadFinished = true;
    OrvelHybrid::HybridSceneChanger::StartEnterInitial();
  }

 protected:
  void Start() override {}
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes this process read through read() and its kind so far (files; sockets add a few KiB).
// The peak resident memory of this process since its program started (its own, not that of the
// process it was started from), in bytes.
double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return 0;
}

// The frames between the flow's steps, from the frame numbers of its diagnostic texts.
struct StepFrames {
  std::uint64_t lastFrame = 0;
  bool any = false;
  long waits = 0;
  void Note(std::uint64_t frame) {
    if (any && frame != lastFrame) ++waits;
    lastFrame = frame;
    any = true;
  }
};

double ReadBytesSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

}  // namespace

int RunFlowChild(const std::string& root, const std::string& cdnBase, int fps) {
  const std::string package = root + "/package";
  const std::string persistent = root + "/persistent";
  player::Engine engine(std::make_shared<player::SystemClock>());
  player::Application::Configure({root, package, persistent});
  player::BuildResources::SetFolder(root + "/resources");
  player::DeviceFacts::Current().systemLanguage = "English";
  player::BuildConfiguration::LoadFromText(ReadText(root + "/build_config.json"));
  // The bench CDN's own CA, as a build names the CA its servers chain to.
  if (player::BuildConfiguration::Has("caFile"))
    player::WebRequest::SetCaFile(player::BuildConfiguration::GetString("caFile"));
  RuntimeData::Reset();
  OrvelHybrid::Multilanguage::Reset();
  OrvelHybrid::HybridDataCryptor::Configure();
  const std::string hybridId = RuntimeData::HybridID();
  OrvelHybrid::HybridStart::_LOCAL_MANIFEST_PATH = persistent + "/" + hybridId + "_cli";
  OrvelHybrid::HybridStart::_LOCAL_DATA_PATH = persistent + "/" + hybridId + "_cld";

  OrvelHybrid::RegisterLauncherTemplates(engine);
  auto uiRoot = engine.CreateObject("UIRoot");
  auto launcherObject = engine.CreateObject("Launcher");
  auto* progress = launcherObject->AddComponent<ui::ProgressBar>();
  auto* launcher = launcherObject->AddComponent<BenchLauncher>();
  launcher->_uiRoot = uiRoot.get();
  launcher->_progressBar = progress;
  launcher->SetRemoteDataRoots({cdnBase});
  engine.RunFrame();

  // The launcher's and the operators' diagnostic texts mark the flow's steps. Wherever two texts
  // in a row lie on different frames, a step waited for a frame: the flow's frame-stepped waits,
  // counted here so that the bench judges the start against them instead of assuming a number.
  // HYBRID_BENCH_TRACE=1 also prints every text on standard error, with the milliseconds since the
  // flow started and the frame number.
  const auto traceStart = Clock::now();
  const char* traceSetting = std::getenv("HYBRID_BENCH_TRACE");
  const bool trace = traceSetting && std::string(traceSetting) == "1";
  auto steps = std::make_shared<StepFrames>();
  {
    auto line = [&engine, traceStart, trace, steps](const std::string& tag, const std::string& text) {
      steps->Note(engine.FrameCount());
      if (!trace) return;
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - traceStart).count();
      std::fprintf(stderr, "%9.2f ms  frame %5llu  %s %s\n", ms,
                   static_cast<unsigned long long>(engine.FrameCount()), tag.c_str(), text.c_str());
    };
    OrvelHybrid::HybridStart::SetLogSink(
        [line](const std::string& text, OrvelHybrid::HybridStart::LogLevel) { line("[HybridStart]", text); });
    OrvelHybrid::HybridDataOperator::SetLogSink(
        [line](const std::string& tag, const std::string& text, bool) { line("[" + tag + "]", text); });
    OrvelHybrid::HybridSceneChanger::SetLogSink(
        [line](const std::string& text) { line("[HybridSceneChanger]", text); });
  }

  const auto started = Clock::now();
  launcher->StartRoutine(launcher->DataStagesAndEntry());
  auto last = Clock::now();
  double longest = 0;
  long frames = 0;
  bool dialog = false;
  engine.RunRealtime(
      [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++frames;
        if (!ui::UiInspector::VisibleDialogs(engine).empty()) {
          dialog = true;  // a failed stage: the run does not count
          return true;
        }
        return player::SceneManager::ActiveSceneName() ==
                   OrvelHybrid::HybridSceneChanger::kInitialSceneName &&
               engine.Find(OrvelHybrid::HybridSceneChanger::kObjectName) == nullptr;
      },
      fps);
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // The end of the flow (the scene entered) is seen on a frame after its last text: one more wait.
  steps->Note(engine.FrameCount());
  const double readBytes = ReadBytesSoFar();
  const double peak = PeakResidentBytes();

  // The local pair must be the expected release, byte for byte (by its MD5 texts).
  std::ifstream expect(root + "/expect.txt");
  std::string manifestMd5, dataMd5;
  expect >> manifestMd5 >> dataMd5;
  const bool pairOk = MD5Helper::File2MD5(OrvelHybrid::HybridStart::_LOCAL_MANIFEST_PATH) == manifestMd5 &&
                      MD5Helper::File2MD5(OrvelHybrid::HybridStart::_LOCAL_DATA_PATH) == dataMd5;
  std::printf(
      "elapsed_ms %.3f\nlongest_frame_ms %.3f\nframes %ld\nwaits %ld\npair_ok %d\ndialog %d\nread_bytes "
      "%.0f\npeak_rss %.0f\n",
      elapsed, longest, frames, steps->waits, pairOk ? 1 : 0, dialog ? 1 : 0, readBytes, peak);
  std::fflush(stdout);
  return dialog || !pairOk ? 1 : 0;
}

}  // namespace bench
