/*
 * Keeps the application's folders, platform, last URL and quit flag in one static State, created
 * on first use. Configure fills it, and the other methods read or change single fields without a
 * lock.
 */
#include "player/Application.h"

#include "player/DesktopUrlOpener.h"
#include "player/EngineLog.h"

namespace player {

Application::State& Application::GetState() {
  static State state;
  return state;
}

// Starts a fresh session by clearing the last URL and the quit request; openUrls keeps its earlier
// setting.
void Application::Configure(const ApplicationFolders& folders, RuntimePlatform platform) {
  State& s = GetState();
  s.folders = folders;
  s.platform = platform;
  s.lastUrl.clear();
  s.quit = false;
}

RuntimePlatform Application::Platform() {
  return GetState().platform;
}
void Application::SetPlatform(RuntimePlatform platform) {
  GetState().platform = platform;
}
const std::string& Application::DataPath() {
  return GetState().folders.dataPath;
}
const std::string& Application::PersistentDataPath() {
  return GetState().folders.persistentDataPath;
}
const std::string& Application::PackageDataPath() {
  return GetState().folders.packageDataPath;
}

std::string Application::PackageDataUrl() {
  const State& s = GetState();
  if (s.platform == RuntimePlatform::Android) return "jar:file://" + s.folders.dataPath + "!/assets";
  return "file://" + s.folders.packageDataPath;
}

void Application::OpenURL(const std::string& url) {
  // Recorded first, so LastOpenedUrl reports it even while opening is switched off.
  GetState().lastUrl = url;
  EngineLog::Info("open url: " + url);
  if (GetState().openUrls) DesktopUrlOpener::Open(url);
}

void Application::SetOpenUrls(bool open) {
  GetState().openUrls = open;
}

const std::string& Application::LastOpenedUrl() {
  return GetState().lastUrl;
}
void Application::Quit() {
  GetState().quit = true;
}
bool Application::QuitRequested() {
  return GetState().quit;
}

}  // namespace player
