// The launcher's text table: which resource a system language loads, how pairs are read, and
// what a player sees when a text or the whole table is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "launcher/ui/Multilanguage.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "player/EngineLog.h"

using namespace OrvelHybrid;

namespace {

// Gives each test an empty resource folder of its own, so the only tables that exist are those the
// test writes. Language, folder and loaded table are process-wide and are restored or dropped in
// TearDown.
struct MultilanguageTest : ::testing::Test {
  std::filesystem::path folder;
  player::DeviceInfo savedDevice = player::DeviceFacts::Current();
  std::string savedFolder = player::BuildResources::Folder();

  void SetUp() override {
    // The random number and the test name keep the folders of parallel or repeated runs apart.
    folder = std::filesystem::temp_directory_path() /
             ("multilanguage-" + std::to_string(std::random_device{}()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder / "Text");
    player::BuildResources::SetFolder(folder.string());
    player::DeviceFacts::Current().systemLanguage = "English";
    player::EngineLog::SetEcho(false);
    Multilanguage::Reset();
  }
  void TearDown() override {
    Multilanguage::Reset();
    player::EngineLog::SetEcho(true);
    player::DeviceFacts::Set(savedDevice);
    player::BuildResources::SetFolder(savedFolder);
    std::filesystem::remove_all(folder);
  }
  // Replaces the whole file. The stream is a temporary that is closed at the end of the statement,
  // so the content is on disk before the next lookup.
  void Write(const std::string& resName, const std::string& content) {
    std::ofstream(folder / "Text" / (resName + ".json"), std::ios::binary) << content;
  }
  // The exact text GetString gives for a key it cannot find, with the key in quotes.
  static std::string Missing(const std::string& key) { return "missing multi-language text '" + key + "'"; }
};

TEST_F(MultilanguageTest, ResourceNameBySystemLanguage) {
  struct Case {
    const char* language;
    const char* resName;
  };
  // Both "Chinese" and "ChineseSimplified" share one resource. Names without an entry fall back to
  // English, and so does "german", because the match is case-sensitive.
  const Case cases[] = {
      {"English", "string_en"},
      {"Arabic", "string_ar"},
      {"Chinese", "string_zh_CN"},
      {"ChineseSimplified", "string_zh_CN"},
      {"ChineseTraditional", "string_tw"},
      {"Dutch", "string_nl"},
      {"French", "string_fr"},
      {"German", "string_de"},
      {"Indonesian", "string_id"},
      {"Italian", "string_it"},
      {"Japanese", "string_jp"},
      {"Korean", "string_kr"},
      {"Portuguese", "string_pt"},
      {"Russian", "string_ru"},
      {"Spanish", "string_es"},
      {"Thai", "string_th"},
      {"Vietnamese", "string_vi"},
      {"Polish", "string_en"},
      {"Unknown", "string_en"},
      {"", "string_en"},
      {"german", "string_en"},
  };
  for (const Case& c : cases) {
    player::DeviceFacts::Current().systemLanguage = c.language;
    EXPECT_EQ(Multilanguage::ResName(), c.resName) << c.language;
  }
}

TEST_F(MultilanguageTest, LoadsTheTableOfTheSystemLanguage) {
  // Each table holds its own resource name under "which", so the text returned tells which file
  // was loaded.
  for (const char* name : {"string_zh_CN", "string_tw", "string_en"})
    Write(name, std::string("[[\"which\", \"") + name + "\"]]");
  struct Case {
    const char* language;
    const char* loaded;
  };
  const Case cases[] = {{"Chinese", "string_zh_CN"},
                        {"ChineseSimplified", "string_zh_CN"},
                        {"ChineseTraditional", "string_tw"},
                        {"Polish", "string_en"}};
  for (const Case& c : cases) {
    // Without this the table of the first case would be kept and answer for all the others.
    Multilanguage::Reset();
    player::DeviceFacts::Current().systemLanguage = c.language;
    EXPECT_EQ(Multilanguage::GetString("which"), c.loaded) << c.language;
  }
}

TEST_F(MultilanguageTest, ReadsPairsAndTheLaterOfTwoEqualKeysWins) {
  // Three pairs with two distinct keys: "a" is overwritten by its later value, which leaves a size
  // of 2.
  Write("string_en",
        "[\n [\"a\", \"first\"],\n [\"b\", \"bee, with \\\"quotes\\\"\"],\n [\"a\", \"second\"]\n]\n");
  const auto* table = Multilanguage::Dict();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 2u);
  EXPECT_EQ(Multilanguage::GetString("a"), "second");
  EXPECT_EQ(Multilanguage::GetString("b"), "bee, with \"quotes\"");
  EXPECT_EQ(Multilanguage::GetString("c"), Missing("c"));
  EXPECT_EQ(Multilanguage::GetString(""), Missing(""));
}

TEST_F(MultilanguageTest, WithoutTableEveryKeyGivesTheMissingText) {
  EXPECT_EQ(Multilanguage::Dict(), nullptr);
  for (const char* key : {"connect_fail", "TryAgain", "ClientError", "ContactOfficial", "yes"})
    EXPECT_EQ(Multilanguage::GetString(key), Missing(key));
  // Tried again on the next use: a table that appears later is found.
  Write("string_en", "[[\"yes\", \"Yes\"]]");
  EXPECT_EQ(Multilanguage::GetString("yes"), "Yes");
}

TEST_F(MultilanguageTest, TableThatCannotBeReadIsDroppedLoggedAndRetried) {
  // Must exist before the first lookup, since it is the failed load that writes the log entry.
  player::LogCapture log;
  // The second entry has no value. That discards the whole table, so even the well-formed "a"
  // before it is reported missing.
  Write("string_en", "[[\"a\", \"alpha\"], [\"lonely\"]]");
  EXPECT_EQ(Multilanguage::Dict(), nullptr);
  EXPECT_EQ(Multilanguage::GetString("a"), Missing("a"));
  EXPECT_TRUE(log.Contains("Text/string_en"));

  // No Reset is needed here: a failed load is not kept, so the next lookup reads the file again.
  Write("string_en", "[[\"a\", \"alpha\"]]");
  EXPECT_EQ(Multilanguage::GetString("a"), "alpha");
}

TEST_F(MultilanguageTest, ContentWithoutPairsGivesMissingTexts) {
  // None of these yields a complete pair; the last two lack the comma and the closing quote. The
  // lookup must give the missing text and not fail.
  for (const char* content : {"", "not json at all", "[]", "[[\"a\" \"no comma\"]]", "[[\"a\", \"open"}) {
    Multilanguage::Reset();
    Write("string_en", content);
    EXPECT_EQ(Multilanguage::GetString("a"), Missing("a")) << content;
  }
}

TEST_F(MultilanguageTest, LoadedTableIsKeptUntilReset) {
  Write("string_en", "[[\"k\", \"old\"]]");
  EXPECT_EQ(Multilanguage::GetString("k"), "old");
  Write("string_en", "[[\"k\", \"new\"]]");
  // By now both the file and the language have changed, yet the kept table still answers "old".
  player::DeviceFacts::Current().systemLanguage = "German";
  EXPECT_EQ(Multilanguage::GetString("k"), "old");
  // Set back before the Reset because German would look for string_de, which this test does not
  // write.
  player::DeviceFacts::Current().systemLanguage = "English";
  Multilanguage::Reset();
  EXPECT_EQ(Multilanguage::GetString("k"), "new");
}

}  // namespace
