// Opening a URL on the desktop: only http(s) addresses, passed as one argument to the opener
// program found on PATH, with no shell in between to read anything in them as a command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "player/Application.h"
#include "player/DesktopUrlOpener.h"
#include "player/EngineLog.h"
#include "support/TempFolder.h"

using player::DesktopUrlOpener;

namespace {

TEST(DesktopUrlOpenerTest, OnlyWebAddressesAreOpened) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.invalid/help", true},
      {"HTTP://example.invalid", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-https://x", false},
      {"https://x\n--new-window", false},
      {"", false},
      {"http:/", false},
  };
  for (const auto& [url, web] : cases) EXPECT_EQ(DesktopUrlOpener::IsWebUrl(url), web) << url;
}

TEST(DesktopUrlOpenerTest, TheAddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  testsupport::TempFolder dir;
  const auto out = dir.Path() / "args.txt";
  const auto script = dir.Write(
      "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out.string() +
                      ".part\"\nmv \"" + out.string() + ".part\" \"" + out.string() + "\"\n");
  ::chmod(script.c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.Path().string() + ":" + oldPath).c_str(), 1);
  player::EngineLog::SetEcho(false);
  player::Application::SetOpenUrls(true);
  const std::string url = "https://example.invalid/a?b=1&c=$(touch x);d";
  player::Application::OpenURL(url);
  player::Application::OpenURL("file:///etc/passwd");  // refused: never reaches the opener
  player::Application::SetOpenUrls(false);
  ::setenv("PATH", oldPath.c_str(), 1);
  player::EngineLog::SetEcho(true);

  // The opener runs as its own process; give it a few seconds to write what it got.
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "[" + url + "]\n");
  EXPECT_EQ(player::Application::LastOpenedUrl(), "file:///etc/passwd");
}

}  // namespace
