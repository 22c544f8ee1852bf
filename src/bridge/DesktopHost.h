#pragma once
// The host of the desktop program: every class and method of HostClasses, answered the way a
// desktop machine honestly can. There is no stored device id (GetDeviceID answers "", so the
// caller makes one), the country is the region of the LANG environment variable (the call fails
// when it names none), the machine is no emulator, notifications are off, there is no store
// account and no deep link. Clipboard and share requests, tracker events and the login SDK's debug switch
// are recorded and logged; the picture chooser answers with the path given to
// SetDesktopPickedImage (the player's --pick-image), or with "" as a cancelled chooser does;
// login and partner verification have no desktop counterpart and send no answer.
//
// RegisterDesktopHost() is called once by the desktop program at start (main thread); the
// record may be read from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/host/HostValue.h"

namespace OrvelHot {

// Registers the desktop host's classes with player::HostBridge, replacing any of the same names.
void RegisterDesktopHost();

// The path the picture chooser answers with; none: it answers "" (nothing picked).
void SetDesktopPickedImage(std::optional<std::string> path);

class DesktopHostRecord {
 public:
  struct Share {
    std::optional<player::HostBytes> title;
    std::optional<player::HostBytes> content;
  };

  // The bytes of the last clipboard request (UTF-16BE), none before the first.
  static std::optional<player::HostBytes> Clipboard();
  static std::vector<Share> Shares();
  // Names of the tracker methods called, in order.
  static std::vector<std::string> TrackerEvents();
  static bool LoginSdkDebug();
  static void Clear();
};

// The region of a POSIX locale name as a country code: "en_US.UTF-8" gives "US", "sr_RS@latin"
// gives "RS", "pt_br" gives "BR". None for "C", "POSIX", an empty name or a region that is not two
// letters or three digits (a numeric region such as "419" is kept as it is).
std::optional<std::string> CountryFromLocale(std::string_view locale);

}  // namespace OrvelHot
