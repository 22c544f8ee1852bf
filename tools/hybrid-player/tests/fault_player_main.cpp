// The desktop player with the file fault wrapper armed from its command line. Built with the tests
// only, for the end-to-end tests: the shipped hybrid-player has no such switch.
//
//   hybrid-player-faults --file-stop POINT ... [hybrid-player options]
//
// Each `--file-stop POINT` (player::FileStopPoint, e.g. "after-rename:/e2e_hybrid_cli#2") stops
// the player dead with status 75 at that point; the other options are the player's own.
#include <cstdio>
#include <string_view>
#include <vector>

#include "PlayerApp.h"
#include "player/FaultInjectingFileSystem.h"

int main(int argc, char** argv) {
  player::FaultInjectingFileSystem faults(player::FileSystem::Current());
  std::vector<char*> playerArgs{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--file-stop") {
      playerArgs.push_back(argv[i]);
      continue;
    }
    const auto point = i + 1 < argc ? player::FileStopPoint::Parse(argv[++i]) : std::nullopt;
    if (!point) {
      std::fprintf(stderr,
                   "hybrid-player-faults: --file-stop needs a stop point such as after-rename:/NAME#2\n");
      return 1;
    }
    faults.StopAt(*point);
  }
  player::ScopedFileSystem scope(faults);
  return PlayerMain(static_cast<int>(playerArgs.size()), playerArgs.data());
}
