/*
 * Puts the manifest's path together anew on each call and asks the current file system what stands
 * there; a stat that fails counts as absent, just as a folder does.
 */
#include "dialogs/ManifestFile.h"

#include "data/util/Format.h"
#include "launcher/config/GameConfigDefine.h"
#include "launcher/config/ResPathDefine.h"
#include "player/Application.h"
#include "player/FileSystem.h"

namespace OrvelHot {

std::string ManifestFile::Path() {
  return Format("{0}/{1}/{2}", player::Application::PersistentDataPath(), GameConfigDefine::ResSubFolder(),
                ResPathDefine::ManifestName);
}

bool ManifestFile::Exists() {
  auto info = player::FileSystem::Current().Stat(Path());
  return info.Ok() && info.Value().kind == player::FileKind::File;
}

}  // namespace OrvelHot
