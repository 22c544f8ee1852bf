/*
 * Joins names to two cached base paths, one inside the installed package and one in the writable
 * folder, to locate bundles and manifests. A method that finds its base empty runs InitPaths
 * first, so it can also throw the error InitPaths raises.
 */
#include "launcher/config/ResPathDefine.h"

#include <system_error>

#include "player/Application.h"
#include "player/FileSystem.h"

std::string ResPathDefine::InpackBundlePath;
std::string ResPathDefine::LocalResPath;

void ResPathDefine::InitPaths() {
  if (!LocalResPath.empty()) return;
  // Writable paths live under the persistent data folder on every platform: on the phones as
  // always, and on the desktop too, whose application folder may be a read-only installation.
  std::string local = player::Application::PersistentDataPath() + "/" + ResSubFolder() + "/";
  InpackBundlePath = "jar:file://" + player::Application::DataPath() + "!/assets/";
  if (const player::FileResult made = player::FileSystem::Current().MakeFolders(local); !made)
    throw std::system_error(made.Errno(), std::generic_category(), made.What());
  // Assigned last because a value here makes later InitPaths calls return at once; after a failed
  // folder creation the next call that needs the local path tries again.
  LocalResPath = local;
}

std::string ResPathDefine::BundleToInpackUrl(const std::string& bundleName) {
  if (InpackBundlePath.empty()) InitPaths();
  return InpackBundlePath + bundleName + std::string(InpackBundleExtension);
}

std::string ResPathDefine::BundleToLocalFile(const std::string& bundleName) {
  if (LocalResPath.empty()) InitPaths();
  return LocalResPath + bundleName;
}

std::string ResPathDefine::ManifestPath() {
  if (LocalResPath.empty()) InitPaths();
  return LocalResPath + std::string(ManifestName);
}

std::string ResPathDefine::InpackManifestPath() {
  if (InpackBundlePath.empty()) InitPaths();
  return InpackBundlePath + std::string(InpackManifestName) + std::string(InpackBundleExtension);
}

std::string ResPathDefine::PathToUrl(const std::string& path) {
  if (player::Application::Platform() == player::RuntimePlatform::Android) return path;
  return "file://" + path;
}

void ResPathDefine::Reset() {
  InpackBundlePath.clear();
  LocalResPath.clear();
}
