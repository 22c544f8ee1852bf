// The terminal layout of the desktop player: cell widths of the launcher's languages, word wrap,
// a dialog box whose edge stays straight with wide letters, and the status line's numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogBox.h"
#include "StatusLine.h"
#include "TerminalText.h"

namespace {

TEST(TerminalText, CellsOfTheLaunchersLanguages) {
  const struct {
    const char* text;
    std::size_t cells;
  } cases[] = {
      {"Try Again", 9},      {"Erneut versuchen", 16}, {"再試行", 6},  // wide
      {"다시 시도", 9},                                                // Hangul is wide, the space is not
      {"حاول مرة أخرى", 13},                                           // Arabic: one cell a letter
      {"ไม่สามารถ", 8},                                                 // Thai: the tone mark above takes none
      {"e\xCC\x81", 1},                                                // e and a combining acute
      {"\xFF\xFE", 2},                                                 // not UTF-8: a cell a byte
  };
  for (const auto& c : cases) EXPECT_EQ(terminal::Width(c.text), c.cells) << c.text;
  EXPECT_EQ(terminal::Cut("再試行", 5), "再試");
  EXPECT_EQ(terminal::Cut("abc", 10), "abc");
}

TEST(TerminalText, WrapBreaksAtSpacesAndCutsOnlyWhatCannotBeBroken) {
  EXPECT_EQ(terminal::Wrap("a client error occurred", 10),
            (std::vector<std::string>{"a client", "error", "occurred"}));
  EXPECT_EQ(terminal::Wrap("first\nsecond line", 20), (std::vector<std::string>{"first", "second line"}));
  EXPECT_EQ(terminal::Wrap("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(terminal::Wrap("", 4), (std::vector<std::string>{""}));
  for (const auto& line :
       terminal::Wrap("このアップデートを検証できなかったため、インストールされませんでした。", 11))
    EXPECT_LE(terminal::Width(line), 11u) << line;
}

TEST(DialogBox, TheRightEdgeIsStraightWhateverTheLettersAndTheButtonsFit) {
  const auto lines = terminal::FrameDialog("[HT-011] read part2 h failed\nクライアントエラーが発生しました。",
                                           {"お問い合わせ", "再試行"}, "press a number, 1 to 2", 40);
  ASSERT_GE(lines.size(), 6u);
  const std::size_t width = terminal::Width(lines.front());
  EXPECT_LE(width, 40u);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(terminal::Width(lines[i]), width) << lines[i];
  EXPECT_EQ(lines.back(), "  press a number, 1 to 2");
  EXPECT_NE(lines[lines.size() - 3].find("[1] お問い合わせ   [2] 再試行"), std::string::npos);
}

TEST(StatusLine, ShowsTheStepTheBarAndInADownloadTheBytesRateAndTimeLeft) {
  terminal::StatusView view{"full download", 0.7f, 3u << 20, 8u << 20, 1024.0 * 1024.0};
  EXPECT_EQ(terminal::FormatStatus(view, 200),
            "full download    [##############......]  70%  3.00 MiB / 8.00 MiB  1.00 MiB/s  0:05 left");
  view.bytesPerSecond.reset();
  EXPECT_EQ(terminal::FormatStatus(view, 200),
            "full download    [##############......]  70%  3.00 MiB / 8.00 MiB  -- B/s  --:-- left");
  EXPECT_EQ(terminal::FormatStatus({"saving", 0.8f, 0, 0, {}}, 200),
            "saving           [################....]  80%");
  EXPECT_EQ(terminal::Width(terminal::FormatStatus(view, 30)), 30u);
  EXPECT_EQ(terminal::FormatBytes(512), "512 B");
  EXPECT_EQ(terminal::FormatBytes(1536), "1.5 KiB");
  EXPECT_EQ(terminal::FormatDuration(3725.0), "1:02:05");
}

TEST(StatusLine, TheRateCoversTheLastSecondsAndANewDownloadStartsOver) {
  terminal::TransferRate rate;
  EXPECT_FALSE(rate.BytesPerSecond());
  for (int i = 0; i <= 10; ++i) rate.Add(i * 1.0, static_cast<std::uint64_t>(i) * 1000);  // 1000 B/s
  rate.Add(11.0, 20000);                                                                  // then faster
  ASSERT_TRUE(rate.BytesPerSecond());
  EXPECT_NEAR(*rate.BytesPerSecond(), (20000.0 - 8000.0) / 3.0, 1.0);
  rate.Add(11.5, 100);  // fewer bytes: another download
  EXPECT_FALSE(rate.BytesPerSecond());
}

}  // namespace
