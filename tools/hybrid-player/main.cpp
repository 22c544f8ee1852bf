// hybrid-player: the launcher on the desktop, against a local or real SSO and CDN.
#include <cstdio>

#include "PlayerApp.h"
#include "player/HeapTuning.h"

int main(int argc, char** argv) {
  // The update makes and drops several blocks of the data's size; keep them warm for reuse.
  player::KeepLargeBlocksWarm();
  std::string error;
  auto options = PlayerOptions::Parse(argc, argv, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "hybrid-player: %s\n\n", error.c_str());
    std::fputs(PlayerOptions::Usage(), error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 1;
  }
  return RunPlayer(*options);
}
