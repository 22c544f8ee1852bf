#pragma once
// Opens a web address in the desktop's browser: only http and https addresses, handed as one
// argument to `xdg-open` (found on PATH) started directly, never through a shell, so nothing in
// the address is read as a command. The child is reaped on a thread of its own. Any thread.
#include <string>
#include <string_view>

namespace player {

class DesktopUrlOpener {
 public:
  // Whether the address starts with "http://" or "https://" (the scheme in any case) and holds
  // no control characters.
  static bool IsWebUrl(std::string_view url);
  // Starts the opener; false (and a log line) when the address is refused or it cannot start.
  static bool Open(const std::string& url);
};

}  // namespace player
