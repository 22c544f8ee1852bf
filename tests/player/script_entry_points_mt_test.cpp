// The script layer's entry-point registry as an image drives it through the C table: the three
// shapes, calls of the wrong shape, results of superseded tests or foreign indices dropped, and the
// build texts an image may read (never a secret).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/code/CodeImageInterfaces.h"
#include "player/code/ScriptEntryPoints.h"

namespace {

using player::ScriptEntryPoints;

// Reaches the registry as an image would, through the function table found by interface name. The
// registry is static, so it is emptied on both sides of a test.
struct ScriptEntryPointsTest : ::testing::Test {
  const HybridScriptApi* api = nullptr;
  void SetUp() override {
    player::EngineLog::SetEcho(false);
    ScriptEntryPoints::Clear();
    ScriptEntryPoints::Register();
    api = static_cast<const HybridScriptApi*>(player::CodeImageInterfaces::Find(HYBRID_SCRIPT_INTERFACE));
    ASSERT_NE(api, nullptr);
    // The table arrives as an untyped pointer; comparing sizes checks that both sides mean the
    // same struct before any of its functions is called.
    ASSERT_EQ(api->structSize, sizeof(HybridScriptApi));
  }
  void TearDown() override {
    ScriptEntryPoints::Clear();
    // The test of build texts loads a configuration that would otherwise carry over into later
    // tests.
    player::BuildConfiguration::Reset();
  }
};

// What a C image keeps.
int g_actions = 0;
// Plain C functions cannot capture, so KeepResult leaves the callback and tokens here. Each start
// adds a token: index 0 is the first test, index 1 the second.
HybridTestResult g_result = nullptr;
std::vector<void*> g_tokens;

int TwoTexts(void*, HybridTextListAdd add, void* list) {
  add(list, "first");
  add(list, nullptr);  // NULL stands for ""
  return 1;
}
// Returning 0 means there is no list, which the caller sees as no value and not as an empty list.
int NoList(void*, HybridTextListAdd, void*) {
  return 0;
}
void CountAction(void* user) {
  ++*static_cast<int*>(user);
}
void KeepResult(void*, const char* const* texts, int count, HybridTestResult result, void* token) {
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(texts[1], "b:2");
  g_result = result;
  g_tokens.push_back(token);
}

TEST_F(ScriptEntryPointsTest, MembersAnswerInTheirShapeOnly) {
  ASSERT_EQ(api->registerTextList("Img", "BaseDefine", "List", TwoTexts, nullptr), 0);
  ASSERT_EQ(api->registerTextList("Img", "BaseDefine", "None", NoList, nullptr), 0);
  ASSERT_EQ(api->registerAction("Img", "Helper", "Act", CountAction, &g_actions), 0);
  EXPECT_EQ(api->registerAction("Img", "", "Act", CountAction, nullptr), -1);
  EXPECT_EQ(api->registerAction("Img", "Helper", "Act2", nullptr, nullptr), -1);

  auto base = ScriptEntryPoints::FindClass("Img", "BaseDefine");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetTextList("List"), (std::vector<std::string>{"first", ""}));
  EXPECT_FALSE(base->GetTextList("None").has_value());
  EXPECT_FALSE(base->GetTextList("Missing").has_value());
  auto helper = ScriptEntryPoints::FindClass("Img", "Helper");
  EXPECT_FALSE(helper->GetTextList("Act").has_value());  // an action is no list
  EXPECT_FALSE(helper->StartTest("Act", {}, [](int, bool) {}));
  EXPECT_TRUE(helper->RunAction("Act"));
  // Still 1 after both refused calls above, so neither of them ran the action by mistake.
  EXPECT_EQ(g_actions, 1);

  EXPECT_EQ(ScriptEntryPoints::FindClass("Img", "Nothing"), nullptr);
  EXPECT_EQ(ScriptEntryPoints::FindClass("", "BaseDefine"), nullptr);
  EXPECT_EQ(ScriptEntryPoints::FindClass("Other", "BaseDefine"), nullptr);
}

TEST_F(ScriptEntryPointsTest, OnlyTheLatestTestsResultsInRangeArrive) {
  ASSERT_EQ(api->registerTestStart("Img", "NetTestHelper", "Start", KeepResult, nullptr), 0);
  auto helper = ScriptEntryPoints::FindClass("Img", "NetTestHelper");
  std::atomic<int> firstRun{0};
  std::atomic<int> secondRun{0};
  ASSERT_TRUE(helper->StartTest("Start", {"a:1", "b:2"}, [&](int, bool) { ++firstRun; }));
  // Two texts make 0 and 1 the valid indices. The join ensures the result is in before the count
  // is checked.
  std::thread([&] { g_result(g_tokens[0], 1, 1); }).join();  // from another thread
  g_result(g_tokens[0], 2, 1);                               // no such index
  g_result(g_tokens[0], -1, 1);
  EXPECT_EQ(firstRun, 1);
  // Adds index + 10 for a success and 1 for a failure, so the sum tells which results came: (1,
  // ok) gives 11 and (0, failed) gives 1, together 12. A leaked result of the first test would add
  // 10 more.
  ASSERT_TRUE(helper->StartTest("Start", {"a:1", "b:2"},
                                [&](int index, bool ok) { secondRun += ok ? index + 10 : 1; }));
  g_result(g_tokens[0], 0, 1);  // the first test was superseded
  g_result(g_tokens[1], 1, 1);
  g_result(g_tokens[1], 0, 0);
  EXPECT_EQ(firstRun, 1);
  EXPECT_EQ(secondRun, 12);
  // The image still holds its token after this, so a late call with it has to be harmless.
  ScriptEntryPoints::Clear();
  g_result(g_tokens[1], 1, 1);  // nothing registered any more: dropped
  EXPECT_EQ(secondRun, 12);
}

TEST_F(ScriptEntryPointsTest, BuildTextsAreTextsOrListsAndNeverSecrets) {
  player::BuildConfiguration::LoadFromText(R"({"name": "demo", "urls": ["a", "b"], "mixed": ["a", 1],
      "number": 3, "dataKey": "c2VjcmV0", "supportAppKey": "k", "identityKey": "i"})");
  char buffer[8];
  EXPECT_EQ(api->readBuildText("name", buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "demo");
  // With no buffer the call only measures. Each list entry is followed by a newline, so "a\nb\n"
  // makes 4; the NUL is not counted.
  EXPECT_EQ(api->readBuildText("urls", nullptr, 0), 4);
  // The return value is the full length even when the text is cut: a result not below the buffer
  // size tells the caller to retry with more room.
  EXPECT_EQ(api->readBuildText("urls", buffer, 3), 4);  // cut to fit, still NUL-terminated
  EXPECT_STREQ(buffer, "a\n");
  // The three keys hold texts just as "name" does, so they are refused by name and not by type.
  // "mixed" fails because of one entry that is no text.
  for (const char* refused : {"mixed", "number", "missing", "dataKey", "supportAppKey", "identityKey", ""})
    EXPECT_EQ(api->readBuildText(refused, buffer, sizeof buffer), -1) << refused;
}

}  // namespace
