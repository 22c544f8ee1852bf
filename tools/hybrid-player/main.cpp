// hybrid-player: the launcher on the desktop, against a local or real SSO and CDN.
#include <cstdio>

#include "PlayerApp.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = PlayerOptions::Parse(argc, argv, error);
  if (!options) {
    if (!error.empty()) std::fprintf(stderr, "hybrid-player: %s\n\n", error.c_str());
    std::fputs(PlayerOptions::Usage(), error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 1;
  }
  return RunPlayer(*options);
}
