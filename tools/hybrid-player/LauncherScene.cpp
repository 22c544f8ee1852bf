/*
 * Registers a builder that creates the launcher's objects, wires the start component to the UI
 * root and the bar, and hands both components back through the caller's struct.
 */
#include "LauncherScene.h"

#include "launcher/start/HybridStart.h"
#include "player/scene/SceneManager.h"
#include "ui/ProgressBar.h"

void RegisterLauncherScene(LauncherSceneObjects& objects) {
  // The builder keeps a reference to `objects`, which must therefore still exist whenever the
  // scene is built.
  player::SceneManager::AddBuildScene("Launcher", [&objects](player::Engine& engine) {
    auto uiRoot = engine.CreateObject("UIRoot");
    auto bar = engine.CreateObject("ProgressBar", uiRoot.get());
    objects.progressBar = bar->AddComponent<ui::ProgressBar>();
    auto launcher = engine.CreateObject("HybridStart");
    // Inactive while its fields are set, so that it starts with them.
    launcher->SetActive(false);
    objects.start = launcher->AddComponent<OrvelHybrid::HybridStart>();
    objects.start->_uiRoot = uiRoot.get();
    objects.start->_progressBar = objects.progressBar;
    launcher->SetActive(true);
  });
}
