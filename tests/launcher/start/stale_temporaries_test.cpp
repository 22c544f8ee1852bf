// The sweep of stale temporaries: regular files named as our writers and movers name theirs are
// removed with one log line each; this process's own, other files, folders and links stay, and no
// link is followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "launcher/start/StaleTemporaries.h"
#include "player/EngineLog.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(StaleTemporariesTest, RemovesOnlyRegularFilesOfTheTemporaryForms) {
  testsupport::TempFolder temp;
  const fs::path data = temp.Path() / "data";
  const fs::path outside = temp.Path() / "outside";
  const std::string own = ".settings.json.tmp-" + std::to_string(::getpid()) + "-3";
  const std::set<std::string> stale = {".hyb_cld.tmp-999999-1", "hyb_cld@temp@", "hyb_cli.w12345-2",
                                       ".error_reports.jsonl.tmp-7-7"};
  const std::set<std::string> kept = {"hyb_cld", "hyb_cli", "settings.json", own, "notes.tmp-1-2"};
  for (const auto& name : stale) temp.Write("data/" + name, std::string(1000, 'x'));
  for (const auto& name : kept) temp.Write("data/" + name, "keep");
  // Named like temporaries but not regular files: a link (to a file outside) and a folder.
  temp.Write("outside/precious", "do not touch");
  fs::create_symlink(outside / "precious", data / "linked@temp@");
  fs::create_directories(data / ".publish.tmp-55-1");

  player::LogCapture log;
  EXPECT_EQ(OrvelHybrid::RemoveStaleTemporaries(data.string()), static_cast<int>(stale.size()));

  std::set<std::string> expected = kept;
  expected.insert({"linked@temp@", ".publish.tmp-55-1"});
  EXPECT_EQ(Names(data), expected);
  EXPECT_TRUE(fs::exists(outside / "precious"));
  int lines = 0;
  for (const auto& [level, line] : log.Lines()) {
    if (line.rfind("removed stale temporary file ", 0) != 0) continue;
    ++lines;
    EXPECT_NE(line.find("(1000 bytes)"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, static_cast<int>(stale.size()));

  // Nothing left to sweep; a folder that is not there is no failure.
  EXPECT_EQ(OrvelHybrid::RemoveStaleTemporaries(data.string()), 0);
  EXPECT_EQ(OrvelHybrid::RemoveStaleTemporaries((temp.Path() / "absent").string()), 0);
}

}  // namespace
