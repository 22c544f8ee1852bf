// The desktop player's command line: counts out of their range are usage errors, never cast.
#include "PlayerOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The argv pointers point into the strings of args, so args gets its last element before the first
// pointer is taken and outlives the call.
std::optional<PlayerOptions> Parse(std::vector<std::string> extra, std::string& error) {
  std::vector<std::string> args = {"hybrid-player", "--app", "app", "--data", "data"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  return PlayerOptions::Parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(PlayerOptionsTest, CountsAreWholeNumbersWithinTheirRange) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> fps;         // none: a usage error
    std::optional<int> maxDialogs;  // when parsed
  };
  // Both ends of each accepted range that appear here pass, while 0 and 1001 fall just outside for
  // fps. 1e12 and 1e300 do not fit an int, and nan compares false with either bound.
  const Case cases[] = {
      {{}, 60, std::nullopt},
      {{"--fps", "1", "--max-dialogs", "1"}, 1, 1},
      {{"--fps", "1000", "--max-dialogs", "1000000"}, 1000, 1000000},
      {{"--fps", "1e12"}, std::nullopt, std::nullopt},
      {{"--fps", "1001"}, std::nullopt, std::nullopt},
      {{"--fps", "0"}, std::nullopt, std::nullopt},
      {{"--fps", "29.97"}, std::nullopt, std::nullopt},
      {{"--fps", "inf"}, std::nullopt, std::nullopt},
      {{"--fps", "nan"}, std::nullopt, std::nullopt},
      {{"--max-dialogs", "1e300"}, std::nullopt, std::nullopt},
      {{"--max-dialogs", "0"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    std::string error;
    const auto options = Parse(c.args, error);
    // An empty fps marks the whole row as refused, even where --max-dialogs is the bad option.
    if (!c.fps) {
      EXPECT_FALSE(options);
      EXPECT_NE(error.find("takes a"), std::string::npos) << error;
      continue;
    }
    // The assertion leaves the test on failure, since the lines below dereference options.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->fps, *c.fps);
    // Compares two optionals, so the row without options requires maxDialogs to stay unset.
    EXPECT_EQ(options->maxDialogs, c.maxDialogs);
  }
}

}  // namespace
