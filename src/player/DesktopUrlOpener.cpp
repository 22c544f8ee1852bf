/*
 * Checks an address, then spawns the opener with it and leaves the waiting to a detached thread,
 * so the caller is not held up.
 */
#include "player/DesktopUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <thread>
#include <vector>

#include "player/EngineLog.h"

extern char** environ;

namespace player {

bool DesktopUrlOpener::IsWebUrl(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    // The prefix must be given in lower case, as only the address is lowered; the cast is needed
    // because tolower is undefined for negative values.
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool DesktopUrlOpener::Open(const std::string& url) {
  if (!IsWebUrl(url)) {
    EngineLog::Warning("open url: not opened, only http and https addresses are: " + url);
    return false;
  }
  std::vector<char> program(std::begin("xdg-open"), std::end("xdg-open"));
  std::vector<char> argument(url.begin(), url.end());
  argument.push_back('\0');
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error comes back as the return value, not in errno. Success means only that the child was
  // started.
  const int error = ::posix_spawnp(&pid, program.data(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    EngineLog::Warning(std::string("open url: cannot start xdg-open: ") + std::strerror(error));
    return false;
  }
  // Without the wait the ended child would stay a zombie.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace player
