// Tweens: a delay then the play, on unscaled time also while the game is paused; the finished
// event once at the end of each play; the way back; rewinding; handlers replaced on the way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/SceneObject.h"
#include "support/TestEngine.h"
#include "ui/TweenPosition.h"
#include "ui/TweenScale.h"

namespace {

// Plays tweens frame by frame through the test engine and compares the object's scale or position
// with the value worked out from the elapsed time. The fixture's tween grows from 0 to 2 in one
// second, so each frame of 0.1 adds 0.2. Its finished handler records the direction of each
// completed play, which shows both how often and in which order plays end.
struct TweenTest : ::testing::Test {
  testsupport::TestEngine test;
  std::shared_ptr<player::SceneObject> object = test.Engine().CreateObject("Toast");
  ui::TweenScale* tween = object->AddComponent<ui::TweenScale>();
  std::vector<std::string> finished;

  void SetUp() override {
    tween->from = {0, 0, 0};
    tween->to = {2, 2, 2};
    tween->duration = 1.0f;
    tween->AddOnFinished([this] { finished.push_back(tween->PlaysForward() ? "forward" : "reverse"); });
  }
  float Scale() const { return object->LocalScale().x; }
};

TEST_F(TweenTest, PlaysAfterItsDelayOnUnscaledTimeAndFinishesOnce) {
  test.Engine().SetTimeScale(0);  // the game is paused; the tween goes on
  tween->delay = 0.5f;
  tween->PlayForward();
  test.RunFrames(5, 0.1);
  EXPECT_FLOAT_EQ(Scale(), 0.0f) << "within the delay";
  // The first five frames used up the 0.5 delay; these five cover half of the one-second play, so
  // the scale is 1.
  test.RunFrames(5, 0.1);
  EXPECT_NEAR(Scale(), 1.0f, 1e-4f) << "half way after the delay";
  // Only 0.5 of the play is left; the surplus frames show that the scale stops at 2 and the event
  // is not repeated.
  test.RunFrames(10, 0.1);
  EXPECT_FLOAT_EQ(Scale(), 2.0f);
  EXPECT_EQ(finished, std::vector<std::string>{"forward"});
  EXPECT_FALSE(tween->Enabled()) << "a tween at its end stops";
}

TEST_F(TweenTest, PlaysBackFromItsEndAndARewindStartsOver) {
  tween->PlayForward();
  test.RunFrames(12, 0.1);
  ASSERT_EQ(finished.size(), 1u);
  tween->PlayReverse();
  test.RunFrames(5, 0.1);
  EXPECT_NEAR(Scale(), 1.0f, 1e-4f);
  test.RunFrames(6, 0.1);
  EXPECT_FLOAT_EQ(Scale(), 0.0f);
  EXPECT_EQ(finished, (std::vector<std::string>{"forward", "reverse"}));

  tween->PlayForward();
  test.RunFrames(3, 0.1);
  tween->ResetToBeginning();
  EXPECT_FLOAT_EQ(Scale(), 0.0f) << "a rewind applies at once";
  test.RunFrames(3, 0.1);
  // Three frames after the rewind give 0.3 * 2 = 0.6; without the rewind it would be 1.2.
  EXPECT_NEAR(Scale(), 0.6f, 1e-4f) << "and the play goes on from the start";
}

TEST_F(TweenTest, AFinishedHandlerMayReplaceTheHandlersForTheWayBack) {
  int closed = 0;
  tween->SetOnFinished([this, &closed] {
    // Replaces the handler that is now running, which then still uses its captured `this`; the
    // tween must keep the running function alive until it returns.
    tween->SetOnFinished([&closed] { ++closed; });
    tween->PlayReverse();
  });
  tween->PlayForward();
  // One second out, one back and one to spare, so a second finish would be counted.
  test.RunFrames(30, 0.1);
  EXPECT_EQ(closed, 1) << "the way back ended once, in the replacing handler";
  EXPECT_TRUE(finished.empty()) << "the first handler was replaced";
}

TEST(TweenPositionTest, MovesTheLocalPosition) {
  testsupport::TestEngine test;
  auto object = test.Engine().CreateObject("Hint");
  auto* tween = object->AddComponent<ui::TweenPosition>();
  tween->from = {0, -100, 0};
  tween->to = {0, 0, 0};
  tween->duration = 0.5f;
  tween->PlayForward();
  test.RunFrames(3, 0.1);  // the first frame starts it
  // 0.3 of 0.5 is 60% of the way from -100 to 0, which is -40.
  EXPECT_NEAR(object->LocalPosition().y, -40.0f, 1e-3f);
}

}  // namespace
