/*
 * Lists one folder and narrows its entries by name, owner PID and kind before removing what is
 * left. A problem with one entry skips that entry and the sweep goes on.
 */
#include "launcher/start/StaleTemporaries.h"

#include <unistd.h>

#include "player/EngineLog.h"
#include "player/FileSystem.h"

namespace OrvelHybrid {

int RemoveStaleTemporaries(const std::string& folder) {
  player::FileSystem& files = player::FileSystem::Current();
  const player::FileValue<std::vector<std::string>> names = files.ListFolder(folder);
  if (!names) return 0;
  const long ownPid = static_cast<long>(::getpid());
  int removed = 0;
  for (const std::string& name : names.Value()) {
    const std::optional<player::FileSystem::TemporaryName> temporary =
        player::FileSystem::ParseTemporaryName(name);
    if (!temporary || temporary->ownerPid == ownPid) continue;
    const std::string path = folder + "/" + name;
    const player::FileValue<player::FileInfo> entry = files.StatEntry(path);
    // A matching name is not enough, as a folder or link can carry one too; an entry whose status
    // cannot be read is also left alone.
    if (!entry || entry.Value().kind != player::FileKind::File) continue;
    if (const player::FileResult gone = files.Remove(path); !gone) {
      player::EngineLog::Warning("stale temporary file not removed: " + gone.Error());
      continue;
    }
    // The size comes from the status read before the removal.
    player::EngineLog::Info("removed stale temporary file " + path + " (" +
                            std::to_string(entry.Value().size) + " bytes)");
    ++removed;
  }
  return removed;
}

}  // namespace OrvelHybrid
