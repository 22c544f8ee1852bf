#pragma once
// The world of a dialog test: an engine on virtual time; a persistent data folder with its stored
// settings; built-in resources holding the demo's "GameMessageBox" and "GameReportMessageBox"
// templates; a bundle manager (TemplateShelf) lending the demo's "MessageBox", "ToastUI" and
// "GameUI" templates; texts from the bridge ("s1:KEY" through GetString, "s2:KEY" through
// GetString2); the support service on the desktop SDK with a stand-in tenant; a capture of the
// engine log. Everything is put back when it goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/GlobalBridge.h"
#include "bridge/sdk/AIhelpService.h"
#include "bridge/sdk/DesktopSupportSdk.h"
#include "data/util/Logger.h"
#include "dialogs/DialogComponentTypes.h"
#include "dialogs/UICommon.h"
#include "launcher/config/ResPathDefine.h"
#include "launcher/config/RuntimeData.h"
#include "player/Application.h"
#include "player/BuildConfiguration.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/StoredSettings.h"
#include "player/bundle/BundleAsset.h"
#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"
#include "player/scene/SceneManager.h"
#include "support/SourceTree.h"
#include "support/TempFolder.h"
#include "support/TestEngine.h"
#include "ui/UiInspector.h"

namespace dialogtest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline fs::path DemoTemplatePath(const std::string& name) {
  return testsupport::SourceTree() / "demo" / "content" / "templates" / (name + ".json");
}

// The demo's template of that name, as a description.
inline player::ObjectDescription DemoTemplate(const std::string& name) {
  return player::ObjectDescription::FromJson(ReadText(DemoTemplatePath(name)));
}

// A bundle manager that lends object templates by asset name and records what it is asked.
class TemplateShelf final : public IBundleManager {
 public:
  void Put(const std::string& templateName, const player::ObjectDescription& description) {
    const std::string name = player::BundleFormat::TemplateAssetName(templateName);
    _assets[name] = std::make_shared<player::ObjectTemplateAsset>(
        name, std::make_shared<const player::ObjectDescription>(description));
  }
  void Remove(const std::string& templateName) {
    _assets.erase(player::BundleFormat::TemplateAssetName(templateName));
  }
  std::shared_ptr<player::EngineAsset> GetAsset(const std::string& name, player::AssetType type) override {
    asked.emplace_back(name, type);
    auto it = _assets.find(name);
    return it == _assets.end() ? nullptr : it->second;
  }
  std::shared_ptr<player::ResourceBundle> GetBundle(const std::string&) override { return nullptr; }
  void UnloadBundle(const std::string&) override {}
  void UpdateAtlasCount(bool, const std::string&, player::SceneObject*) override {}
  void UpdateAtlasCount(bool, const std::string&, const std::string&) override {}

  std::vector<std::pair<std::string, player::AssetType>> asked;

 private:
  std::map<std::string, std::shared_ptr<player::EngineAsset>> _assets;
};

class DialogWorld {
 public:
  DialogWorld() {
    player::EngineLog::SetEcho(false);
    GlobalBridge::Clear();
    OrvelHot::UICommon::Reset();
    OrvelHot::RegisterDialogComponentTypes();
    player::SceneManager::Reset();
    ResPathDefine::Reset();
    RuntimeData::Reset();
    persistent = folder.Path() / "persistent";
    fs::create_directories(persistent);
    player::Application::Configure(
        {folder.Path().string(), (folder.Path() / "package").string(), persistent.string()});
    player::StoredSettings::Open(SettingsFile().string());
    folder.Write("resources/RuntimeData.json",
                 R"({"_hybridID": "dialog_test", "_version": "1", "_hasMaxSdk": false})");
    for (const char* name : {"GameMessageBox", "GameReportMessageBox"})
      folder.Write(std::string("resources/") + name + ".json", ReadText(DemoTemplatePath(name)));
    player::BuildResources::SetFolder((folder.Path() / "resources").string());
    player::BuildConfiguration::LoadFromText(
        R"({"supportAppKey": "test-app-key", "supportDomain": "support.test.invalid",
            "supportAndroidAppId": "test-app-id"})");
    sdk = std::make_shared<DesktopSupportSdk>();
    AIhelpService::Instance().Reset();
    AIhelpService::Instance().SetSdk(sdk);
    for (const char* name : {"MessageBox", "ToastUI", "GameUI"}) shelf->Put(name, DemoTemplate(name));
    GlobalBridge::BundleManager = shelf;
    GlobalBridge::GetString = [](const std::string& key) { return "s1:" + key; };
    GlobalBridge::GetString2 = [](const std::string& key) { return "s2:" + key; };
  }
  ~DialogWorld() {
    OrvelHot::UICommon::Reset();
    GlobalBridge::Clear();
    AIhelpService::Instance().Reset();
    player::BuildConfiguration::Reset();
    player::StoredSettings::Close();
    player::SceneManager::Reset();
    ResPathDefine::Reset();
    RuntimeData::Reset();
    Logger::SetDebug(false);
    player::EngineLog::SetEcho(true);
  }
  DialogWorld(const DialogWorld&) = delete;
  DialogWorld& operator=(const DialogWorld&) = delete;

  fs::path SettingsFile() const { return folder.Path() / "settings.json"; }
  fs::path ManifestPath() const { return persistent / "res_2022_3.62" / "manifest_"; }
  void WriteManifest() const {
    fs::create_directories(ManifestPath().parent_path());
    std::ofstream(ManifestPath()) << "resources of the script layer\n";
  }

  std::vector<ui::DialogView> Shown() const { return ui::UiInspector::VisibleDialogs(engine); }
  // The shown dialog whose object has this name, or none.
  std::optional<ui::DialogView> ShownNamed(const std::string& objectName) const {
    for (const auto& dialog : Shown())
      for (const player::SceneObject* o = dialog.object; o; o = o->Parent())
        if (o->Name() == objectName) return dialog;
    return std::nullopt;
  }
  // Root objects of this name still in the scene (torn-down ones are gone).
  int RootsNamed(const std::string& name) const {
    int n = 0;
    for (const auto& root : engine.RootObjects()) n += root->Name() == name;
    return n;
  }
  // Runs frames of `step` virtual seconds until `seconds` of virtual time have passed.
  void RunFor(double seconds, double step = 1.0 / 60.0) {
    const double end = test.Now() + seconds - 1e-9;
    while (test.Now() < end) test.RunFrame(step);
  }
  bool Logged(const std::string& fragment) const { return log.Contains(fragment); }

  testsupport::TestEngine test;
  player::Engine& engine = test.Engine();
  testsupport::TempFolder folder;
  fs::path persistent;
  player::LogCapture log;
  std::shared_ptr<TemplateShelf> shelf = std::make_shared<TemplateShelf>();
  std::shared_ptr<DesktopSupportSdk> sdk;
};

}  // namespace dialogtest
