// The player as a person sees it on a terminal, in tmux: the update is one status line redrawn in
// place with the bytes, rate and time left of a download, a dialog is a framed box answered by a
// number key; and the same run through a pipe prints plain lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "E2eFixture.h"
#include "TmuxSession.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargeRelease = 2u << 20;  // about 4 s at the slow root's rate

std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The letters of a UTF-8 line (each of the box's letters takes one cell).
std::size_t Letters(const std::string& line) {
  return static_cast<std::size_t>(std::count_if(
      line.begin(), line.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasLine(const std::string& screen, const std::string& line) {
  const auto lines = ScreenLines(screen);
  return std::find_if(lines.begin(), lines.end(),
                      [&](const std::string& shown) { return shown.rfind(line, 0) == 0; }) != lines.end();
}

std::size_t CountMatching(const std::string& screen, const std::regex& pattern) {
  std::size_t count = 0;
  for (const auto& line : ScreenLines(screen)) count += std::regex_search(line, pattern);
  return count;
}

class TerminalTest : public E2eTest {
 protected:
  // Release 1 in the package, a large release 2 on the CDN without a patch list: the player's
  // "[HT-006]" dialog, then the full download from the slow root.
  void PublishWithoutPatchList() {
    const fs::path history = world->Folder() / "history";
    world->PackRelease(1, world->Folder() / "publish1", history, world->AppFolder() / "package");
    latest = world->PackRelease(2, world->Folder() / "publish2", history, std::nullopt, "", std::nullopt,
                                kLargeRelease);
    world->Deploy(world->Folder() / "publish2");
    fs::remove(world->CdnFile("patch/__list"));
    world->StartNginx();
    world->StartDevServer({world->SlowRoot()});
  }
  std::string latest;
};

TEST_F(TerminalTest, TheUpdateIsOneStatusLineAndADialogIsABoxAnsweredByAKey) {
  PublishWithoutPatchList();
  std::vector<std::string> command = {HYBRID_PLAYER_PROGRAM};
  const auto args = world->PlayerArgs(3, false);
  command.insert(command.end(), args.begin(), args.end());
  TmuxSession tmux(world->Folder() / "tmux.socket", command, 110, 45);

  const auto box =
      tmux.WaitFor([](const std::string& s) { return s.find("press a number") != std::string::npos; },
                   std::chrono::seconds(60));
  ASSERT_TRUE(box) << tmux.Capture();
  EXPECT_TRUE(HasLine(*box, "┌──")) << *box;
  EXPECT_TRUE(HasLine(*box, "│ [HT-006] read part2 p list failed ")) << *box;
  EXPECT_TRUE(HasLine(*box, "│ [1] Contact Support   [2] Try Again ")) << *box;
  EXPECT_TRUE(HasLine(*box, "└──")) << *box;
  EXPECT_TRUE(HasLine(*box, "  press a number, 1 to 2")) << *box;
  // Every line of the box has the same width: its right edge is straight.
  std::set<std::size_t> edges;
  for (const auto& line : ScreenLines(*box))
    if (line.rfind("│", 0) == 0 || line.rfind("┌", 0) == 0 || line.rfind("└", 0) == 0)
      edges.insert(Letters(line));
  EXPECT_EQ(edges.size(), 1u) << *box;

  // The key of "Try Again" answers the box; the full download follows.
  tmux.SendKeys("2");
  const std::regex moving(
      R"(^full download +\[[#.]{20}\] +\d+%  [0-9.]+ (B|KiB|MiB) / 2\.[0-9]+ MiB  [0-9.]+ KiB/s  \d+:\d\d left)");
  const auto downloading = tmux.WaitFor([&](const std::string& s) { return CountMatching(s, moving) == 1; },
                                        std::chrono::seconds(60));
  ASSERT_TRUE(downloading) << tmux.Capture();

  const auto end = tmux.WaitFor([](const std::string& s) { return s.find("[exited ") != std::string::npos; },
                                std::chrono::seconds(90));
  ASSERT_TRUE(end) << tmux.Capture();
  EXPECT_NE(end->find("[exited 0]"), std::string::npos) << *end;
  EXPECT_NE(end->find("update path:"), std::string::npos) << *end;
  // The status line ends before the game writes its own lines.
  EXPECT_TRUE(HasLine(*end, "script layer release 2 running")) << *end;
  // Two status lines in all: the one the box interrupted and the one that went on below it, each
  // redrawn in place through its steps.
  EXPECT_EQ(CountMatching(*end, std::regex(R"(\[[#.]{20}\] +\d+%)")), 2u) << *end;
  EXPECT_EQ(Md5Hex(ReadFileText(world->LocalData())), latest);
}

TEST_F(TerminalTest, ThroughAPipeTheSameRunPrintsPlainLines) {
  PublishWithoutPatchList();
  const PlayerRun run = world->RunPlayer(3);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-006] read part2 p list failed"}));
  EXPECT_EQ(run.updatePath, "full download");
  // One line per step, however many bytes the download's bar moved with.
  std::size_t downloadLines = 0;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) downloadLines += line == "progress 65% full download";
  EXPECT_EQ(downloadLines, 1u) << run.output;
  EXPECT_EQ(run.output.find('\r'), std::string::npos);
  EXPECT_EQ(run.output.find("\x1b["), std::string::npos);
}

}  // namespace
