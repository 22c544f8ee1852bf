// hybrid-player: the launcher on the desktop, against a local or real SSO and CDN.
#include "PlayerApp.h"

int main(int argc, char** argv) {
  return PlayerMain(argc, argv);
}
