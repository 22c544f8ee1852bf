// The joining of a line's sections against its literal form: strings grown at the front and the
// back, one word at a time, as the conversion is described.
#include "rtl/LineSections.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using RTLService::LineSections;

// The plain model that LineSections is compared with. Each add flushes the opposite section first,
// so at most one of left and right holds text at any time.
struct LiteralLine {
  bool isLTRContext;
  std::u16string left, right, result;

  // The context picks the side of the result where a finished section goes. With r1 and then "l2
  // l1", a right-to-left paragraph gives "r1 l2 l1" and a left-to-right context "l2 l1 r1". An
  // empty section adds no space.
  void Flush(std::u16string& section) {
    if (section.empty()) return;
    if (result.empty()) {
      result = section;
    } else if (isLTRContext) {
      result = section + u" " + result;
    } else {
      result = result + u" " + section;
    }
    section.clear();
  }
  void AppendRight(const std::u16string& word) {
    Flush(left);
    right = right.empty() ? word : right + u" " + word;
  }
  // Left words grow at the front, so adding a, b, c gives "c b a".
  void AddLeft(const std::u16string& word) {
    Flush(right);
    left = left.empty() ? word : word + u" " + left;
  }
  // At most one section still holds text here, so the order of the two flushes does not matter.
  std::u16string Finish() {
    Flush(left);
    Flush(right);
    return result;
  }
};

struct Step {
  bool left;
  std::u16string word;
};

std::u16string Joined(LineSections& sections, const std::vector<Step>& steps, bool isLTRContext) {
  sections.Clear();
  for (const Step& step : steps) step.left ? sections.AddLeft(step.word) : sections.AppendRight(step.word);
  // Starts with stale text so that a Finish that appends to its output, or leaves it alone for an
  // empty line, fails the comparison.
  std::u16string out = u"left over from the line before";
  sections.Finish(isLTRContext, out);
  return out;
}

std::u16string Literal(const std::vector<Step>& steps, bool isLTRContext) {
  LiteralLine line{isLTRContext, {}, {}, {}};
  for (const Step& step : steps) step.left ? line.AddLeft(step.word) : line.AppendRight(step.word);
  return line.Finish();
}

TEST(LineSectionsTest, JoinsAsTheLiteralFormDoes) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::u16string rtlParagraph;
    std::u16string ltrContext;
  };
  const Case cases[] = {
      {"nothing", {}, u"", u""},
      {"right words keep their order", {{false, u"a"}, {false, u"b"}, {false, u"c"}}, u"a b c", u"a b c"},
      {"left words are reversed", {{true, u"a"}, {true, u"b"}, {true, u"c"}}, u"c b a", u"c b a"},
      {"sections follow or lead by context",
       {{false, u"r1"}, {true, u"l1"}, {true, u"l2"}, {false, u"r2"}},
       u"r1 l2 l1 r2",
       u"r2 l2 l1 r1"},
      {"a space word stays a word", {{true, u" "}, {true, u"x"}}, u"x  ", u"x  "},
  };
  // Shared by all cases, so state surviving Clear would spoil a later one.
  LineSections sections;
  for (const Case& c : cases) {
    EXPECT_EQ(Joined(sections, c.steps, false), c.rtlParagraph) << c.what;
    EXPECT_EQ(Joined(sections, c.steps, true), c.ltrContext) << c.what;
    // Checking the model against the same written-out strings is what lets the random test below
    // rely on it.
    EXPECT_EQ(Literal(c.steps, false), c.rtlParagraph) << c.what;
    EXPECT_EQ(Literal(c.steps, true), c.ltrContext) << c.what;
  }
}

TEST(LineSectionsTest, RandomLinesJoinAsTheLiteralFormDoes) {
  const std::u16string words[] = {u"a", u"bc", u" ", u"\uFE8F\uFE91", u"(x)", u"12"};
  // The fixed seed repeats the same lines on every run, so a reported line number can be
  // reproduced.
  std::mt19937 random(7);
  LineSections sections;  // reused from line to line, as the converter does
  for (int line = 0; line < 3000; ++line) {
    // Gives 0 to 23 steps, so empty lines are covered too.
    std::vector<Step> steps(random() % 24);
    for (Step& step : steps) step = {random() % 2 == 0, words[random() % std::size(words)]};
    for (const bool isLTRContext : {false, true})
      ASSERT_EQ(Joined(sections, steps, isLTRContext), Literal(steps, isLTRContext)) << "line " << line;
  }
}

}  // namespace
