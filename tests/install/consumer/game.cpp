// A game's first calls into the installed base library: hashing (hybrid::data), the right-to-left
// conversion (hybrid::rtl), one frame of the player's engine (hybrid::player) and the launcher's
// patch-list rules (hybrid::launcher). Prints one line per check; exits 0 when all hold.
#include <cstdio>
#include <memory>

#include "data/util/MD5Helper.h"
#include "launcher/start/PatchList.h"
#include "player/Clock.h"
#include "player/Engine.h"
#include "rtl/RTL.h"

int main() {
  int failed = 0;
  const auto check = [&failed](const char* what, bool ok) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failed;
  };
  check("md5", MD5Helper::String2MD5("abc") == "900150983CD24FB0D6963F7D28E17F72");
  // beh alef beh in logical order comes out as its joined forms in visual order.
  check("rtl", RTLService::RTL::ConvertUtf8("\xD8\xA8\xD8\xA7\xD8\xA8", RTLService::RTL::NumberFormat::Arabic,
                                           false) == "\xEF\xBA\x8F\xEF\xBA\x8E\xEF\xBA\x91");
  player::Engine engine(std::make_shared<player::SystemClock>());
  engine.RunFrame();
  check("engine frame", engine.FrameCount() == 1);
  check("patch list", OrvelHybrid::PatchList::IsMD5Text("900150983CD24FB0D6963F7D28E17F72") &&
                          !OrvelHybrid::PatchList::IsMD5Text("900150983cd24fb0d6963f7d28e17f72"));
  return failed == 0 ? 0 : 1;
}
