// The system language's number follows the platform's list, which the support language table and
// the script layer's language numbers use.
#include <gtest/gtest.h>

#include "player/DeviceFacts.h"

namespace {

TEST(DeviceFactsTest, LanguageNamesHaveThePlatformsNumbers) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"Afrikaans", 0},
      {"Arabic", 1},
      {"Chinese", 6},
      {"Dutch", 9},
      {"English", 10},
      {"French", 14},
      {"German", 15},
      {"Hebrew", 17},
      {"Indonesian", 20},
      {"Japanese", 22},
      {"Korean", 23},
      {"Polish", 27},
      {"Russian", 30},
      {"Spanish", 34},
      {"Thai", 36},
      {"Vietnamese", 39},
      {"ChineseSimplified", 40},
      {"ChineseTraditional", 41},
      {"Unknown", 42},
      {"Klingon", 42},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(player::SystemLanguageNumber(name), number) << name;
  player::DeviceInfo info;
  info.systemLanguage = "Turkish";
  EXPECT_EQ(info.SystemLanguageNumber(), 37);
}

}  // namespace
