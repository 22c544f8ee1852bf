#pragma once
// The set-up every launcher test that runs the start component shares: an engine with virtual
// time, package / persistent / build-resource folders in a temporary directory (the launcher's text
// tables copied in, a runtime data asset naming the test's hybrid id), English as the device
// language, the launcher's object templates, the error reports' queue file in the persistent folder
// (as the launcher keeps it), and the launcher scene itself: a UI root and a launcher object with
// its progress bar and a start component that does not start on its own.
// Derived fixtures configure the rest (data key, SSO servers, identity) in Prepare(), which runs
// before the scene is built, and find the dialogs and press their buttons through the helpers.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/config/RuntimeData.h"
#include "launcher/report/HybridErrorPoster.h"
#include "launcher/report/ReportQueueFile.h"
#include "launcher/start/HybridStart.h"
#include "launcher/ui/LauncherTemplates.h"
#include "launcher/ui/Multilanguage.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/SceneObject.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"
#include "ui/Button.h"
#include "ui/ProgressBar.h"
#include "ui/UiInspector.h"

namespace launchertest {

// The launcher component without its start-up routine: the tests start routines themselves.
class StageLauncher final : public OrvelHybrid::HybridStart {
 protected:
  void Start() override {}
};

class LauncherScene : public ::testing::Test {
 public:
  testsupport::TestEngine test;
  testsupport::TempFolder temp;
  std::filesystem::path package = temp.Path() / "package";
  std::filesystem::path persistent = temp.Path() / "persistent";
  std::filesystem::path resources = temp.Path() / "resources";
  std::shared_ptr<player::SceneObject> uiRoot;
  std::shared_ptr<player::SceneObject> launcherObject;
  StageLauncher* launcher = nullptr;
  ui::ProgressBar* progressBar = nullptr;
  std::vector<std::string> logs;  // the launcher's diagnostic texts, in order

  static std::filesystem::path RepoResources() { return testsupport::SourceTree() / "resources"; }

  std::vector<ui::DialogView> Dialogs() { return ui::UiInspector::VisibleDialogs(test.Engine()); }
  // Clicks the first visible dialog button with this caption; false when there is none.
  bool Press(const std::string& caption) {
    for (auto& dialog : Dialogs())
      for (auto& button : dialog.buttons)
        if (button.caption == caption && button.button) return button.button->Click();
    return false;
  }
  bool PressTryAgain() { return Press(Text("TryAgain")); }
  static std::string Text(const std::string& key) { return OrvelHybrid::Multilanguage::GetString(key); }

  std::size_t QueuedReports() const {
    return OrvelHybrid::HybridErrorPoster::HasInstance()
               ? OrvelHybrid::HybridErrorPoster::Instance().QueuedForms()
               : 0;
  }
  // Where the poster keeps its queue in these tests (as the launcher does), and the "e_t" detail
  // of every report stored there, oldest first.
  std::filesystem::path ReportQueuePath() const {
    return persistent / OrvelHybrid::HybridStart::kReportQueueFileName;
  }
  std::vector<nlohmann::json> StoredReportDetails() const {
    std::vector<nlohmann::json> details;
    const OrvelHybrid::ReportQueueFile stored(ReportQueuePath().string());
    for (const auto& entry : stored.Entries())
      for (const auto& [name, value] : entry.form.Fields())
        if (name == "e_t") details.push_back(nlohmann::json::parse(value));
    return details;
  }

 protected:
  explicit LauncherScene(std::string hybridId) : _hybridId(std::move(hybridId)) {}

  // Runs once the folders, build resources and device language are in place, before the scene.
  virtual void Prepare() {}

  void SetUp() override {
    std::filesystem::create_directories(package);
    std::filesystem::create_directories(persistent);
    std::filesystem::create_directories(resources);
    std::filesystem::copy(RepoResources() / "Text", resources / "Text",
                          std::filesystem::copy_options::recursive);
    std::ofstream(resources / "RuntimeData.json")
        << "{\"_hybridID\":\"" << _hybridId << "\",\"_version\":\"1.0.0\",\"_hasMaxSdk\":false}";
    player::Application::Configure({temp.Path().string(), package.string(), persistent.string()});
    player::BuildResources::SetFolder(resources.string());
    player::DeviceFacts::Current().systemLanguage = "English";
    RuntimeData::Reset();
    OrvelHybrid::Multilanguage::Reset();
    OrvelHybrid::HybridStart::SetLogSink(
        [this](const std::string& line, OrvelHybrid::HybridStart::LogLevel) { logs.push_back(line); });
    Prepare();

    OrvelHybrid::RegisterLauncherTemplates(test.Engine());
    uiRoot = test.Engine().CreateObject("UIRoot");
    launcherObject = test.Engine().CreateObject("Launcher");
    progressBar = launcherObject->AddComponent<ui::ProgressBar>();
    launcher = launcherObject->AddComponent<StageLauncher>();
    launcher->_uiRoot = uiRoot.get();
    launcher->_progressBar = progressBar;
    OrvelHybrid::HybridErrorPoster::KeepQueueIn(ReportQueuePath().string());
    test.RunFrame();
  }

  void TearDown() override {
    OrvelHybrid::HybridErrorPoster::KeepQueueIn("");
    OrvelHybrid::HybridStart::SetLogSink({});
    OrvelHybrid::Multilanguage::Reset();
    RuntimeData::Reset();
    player::BuildConfiguration::Reset();
    player::BuildResources::SetFolder(_savedResources);
    player::DeviceFacts::Set(_savedDevice);
  }

 private:
  std::string _hybridId;
  player::DeviceInfo _savedDevice = player::DeviceFacts::Current();
  std::string _savedResources = player::BuildResources::Folder();
};

}  // namespace launchertest
