#pragma once
// The application's folders and platform, as the launcher and base library see them.
// Set once at start (by the desktop player or a test) and read from the main thread.
#include <string>

namespace player {

enum class RuntimePlatform {
  Android,
  IPhonePlayer,
  OSXEditor,
  OSXPlayer,
  WindowsPlayer,
  WindowsEditor,
  LinuxPlayer,
  LinuxEditor
};

struct ApplicationFolders {
  std::string dataPath;            // the application data path (the app folder on the desktop)
  std::string packageDataPath;     // the package data folder, read-only
  std::string persistentDataPath;  // the persistent data folder, writable
};

class Application {
 public:
  static void Configure(const ApplicationFolders& folders,
                        RuntimePlatform platform = RuntimePlatform::LinuxPlayer);

  static RuntimePlatform Platform();
  static void SetPlatform(RuntimePlatform platform);
  static const std::string& DataPath();
  static const std::string& PersistentDataPath();
  // The package data folder as a file path (desktop) for code that copies from it directly.
  static const std::string& PackageDataPath();
  // The package data folder as a URL for the web request: on Android "jar:file://" + data path
  // + "!/assets", elsewhere "file://" + the folder.
  static std::string PackageDataUrl();

  // Opening a URL is recorded and logged; the URL is opened in the desktop's browser only after
  // SetOpenUrls(true), and only an http or https one (DesktopUrlOpener).
  static void OpenURL(const std::string& url);
  static void SetOpenUrls(bool open);
  // Quitting is recorded: the desktop player ends its loop after the frame (never exit() in one).
  static const std::string& LastOpenedUrl();
  static void Quit();
  static bool QuitRequested();

 private:
  struct State {
    ApplicationFolders folders;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string lastUrl;
    bool quit = false;
    bool openUrls = false;
  };
  static State& GetState();
};

}  // namespace player
