// The text tables shipped in the repository's resources: one per resource name, each holding
// the launcher's texts in its own language.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "launcher/ui/Multilanguage.h"
#include "player/BuildResources.h"
#include "player/DeviceFacts.h"
#include "support/SourceTree.h"

using namespace OrvelHybrid;

namespace {

const std::filesystem::path kResources = testsupport::SourceTree() / "resources";

// Two entries have no table of their own: "Chinese" shares the simplified one and "Polish" stands
// for the languages that fall back to English.
const char* const kLanguages[] = {
    "English",  "Arabic",     "Chinese",    "ChineseSimplified", "ChineseTraditional",
    "Dutch",    "French",     "German",     "Indonesian",        "Italian",
    "Japanese", "Korean",     "Portuguese", "Russian",           "Spanish",
    "Thai",     "Vietnamese", "Polish"};
const char* const kKeys[] = {"connect_fail", "TryAgain", "ClientError", "ContactOfficial", "yes"};

// SetUp only chooses the folder; the language is set and the old table dropped in TextsFor, once
// for each language.
struct TextTablesTest : ::testing::Test {
  player::DeviceInfo savedDevice = player::DeviceFacts::Current();
  std::string savedFolder = player::BuildResources::Folder();
  void SetUp() override { player::BuildResources::SetFolder(kResources.string()); }
  void TearDown() override {
    Multilanguage::Reset();
    player::DeviceFacts::Set(savedDevice);
    player::BuildResources::SetFolder(savedFolder);
  }
  // The launcher's texts as loaded for one system language.
  static std::map<std::string, std::string> TextsFor(const std::string& language) {
    Multilanguage::Reset();
    player::DeviceFacts::Current().systemLanguage = language;
    std::map<std::string, std::string> texts;
    // An empty map means that no table was loaded. Otherwise every key is present, because
    // GetString returns a text even for a key the table lacks.
    if (!Multilanguage::Dict()) return texts;
    for (const char* key : kKeys) texts[key] = Multilanguage::GetString(key);
    return texts;
  }
};

TEST_F(TextTablesTest, EveryLanguageLoadsAllLauncherTexts) {
  const auto english = TextsFor("English");
  for (const char* language : kLanguages) {
    SCOPED_TRACE(language);
    // This form takes the language as an argument, so it does not depend on the device facts that
    // TextsFor changes.
    const std::string resName = Multilanguage::ResName(language);
    const auto texts = TextsFor(language);
    // Has to be fatal: texts.at below would throw on an empty map.
    ASSERT_FALSE(texts.empty()) << "no table " << resName;
    for (const char* key : kKeys) {
      const std::string& text = texts.at(key);
      EXPECT_FALSE(text.empty()) << key;
      // A key absent from the table still gives a non-empty fallback text, which the check above
      // would let through.
      EXPECT_EQ(text.find("missing multi-language text"), std::string::npos) << key;
      EXPECT_EQ(text.find_first_of("[]"), std::string::npos)
          << key << ": brackets would break the pair reader";
    }
    // English and Polish both load string_en and would only be compared with themselves. Only the
    // two longer messages are compared.
    if (resName != "string_en") {
      EXPECT_NE(texts.at("connect_fail"), english.at("connect_fail")) << resName << " is not translated";
      EXPECT_NE(texts.at("TryAgain"), english.at("TryAgain")) << resName << " is not translated";
    }
  }
  EXPECT_NE(TextsFor("ChineseSimplified").at("connect_fail"),
            TextsFor("ChineseTraditional").at("connect_fail"));
}

TEST_F(TextTablesTest, ShippedFilesAreExactlyTheTablesOfTheLanguageTable) {
  // A set, so languages that share a table count once: the 18 names come down to 16 files.
  std::set<std::string> expected;
  for (const char* language : kLanguages) expected.insert(Multilanguage::ResName(language) + ".json");
  std::set<std::string> shipped;
  for (const auto& entry : std::filesystem::directory_iterator(kResources / "Text"))
    shipped.insert(entry.path().filename().string());
  // Equality works both ways: a stray file in the folder fails the test just as a missing table
  // does.
  EXPECT_EQ(shipped, expected);
}

}  // namespace
