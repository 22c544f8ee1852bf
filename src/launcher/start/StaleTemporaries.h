#pragma once
// The sweep of temporary files that a stopped process left behind: a writer or mover killed
// between writing its temporary file and renaming it into place leaves a file of up to the data's
// size, which would fill a small disk after a few kills and fail every later save. The launcher
// sweeps its folders before it checks the local pair. Main thread only (it runs before any of the
// launcher's writers).
#include <string>

namespace OrvelHybrid {

// Removes from `folder` (not below it) the regular files whose names have one of the forms that
// our writers and movers give their temporaries (FileSystem::ParseTemporaryName), skipping those
// of this process's own PID, which may still be written. Symbolic links, folders and other files
// stay; no link is followed. Writes one engine log line per removed file (and per file that could
// not be removed). Returns the number removed; a folder that cannot be listed removes nothing.
int RemoveStaleTemporaries(const std::string& folder);

}  // namespace OrvelHybrid
