// Frame-stepped routines driven by the frame loop on virtual time.
#include "player/Routine.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/AsyncOperation.h"
#include "player/EngineLog.h"
#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "support/TestEngine.h"

namespace {

using player::NextFrame;
using player::Routine;
using player::WaitForSeconds;
using player::WaitUntil;

// Coroutines are started on a component and stepped by an engine whose frames and time the tests
// control. Each routine notes what it does together with the current frame number, so comparing
// the list of notes checks both the order of steps and the frame of each resume. StartRoutine runs
// a routine to its first wait at once, and later resumes come from the frame loop. The routines
// keep references to the fixture and to locals of the test, which must therefore outlive them.
class Host : public player::SceneComponent {};

// Members are initialised in the order written: the object needs the engine and the component
// needs the object, so these three must keep their order.
struct Fixture : ::testing::Test {
  testsupport::TestEngine engine;
  std::shared_ptr<player::SceneObject> object = engine.Engine().CreateObject("Host");
  Host* host = object->AddComponent<Host>();
  std::vector<std::string> events;

  // Adds the frame count to the note: "@0" means the step ran inside StartRoutine, before any
  // frame.
  void Note(const std::string& what) {
    events.push_back(what + "@" + std::to_string(engine.Engine().FrameCount()));
  }
};

using RoutineTest = Fixture;

Routine Grandchild(Fixture& f) {
  f.Note("grandchild starts");
  co_await NextFrame{};
  f.Note("grandchild ends");
}

// Awaiting another routine runs it in place: it starts at once, and this one resumes in the same
// frame in which the inner one ends.
Routine Child(Fixture& f) {
  f.Note("child starts");
  co_await Grandchild(f);
  f.Note("child resumes");
  co_await NextFrame{};
  f.Note("child ends");
}

Routine Parent(Fixture& f) {
  f.Note("parent starts");
  co_await Child(f);
  f.Note("parent resumes");
  co_await Child(f);
  f.Note("parent ends");
}

// Only NextFrame costs a frame; nesting costs none. Each Child takes two frames, one for its
// grandchild's wait and one for its own, so two of them end the parent at frame 4. The fifth frame
// shows that nothing follows.
TEST_F(RoutineTest, NestedRoutinesRunToTheirEndInsideTheParent) {
  const auto id = host->StartRoutine(Parent(*this));
  // Starting runs up to the first wait at once, through every level.
  EXPECT_EQ(events, (std::vector<std::string>{"parent starts@0", "child starts@0", "grandchild starts@0"}));
  engine.RunFrames(5);
  EXPECT_EQ(events, (std::vector<std::string>{"parent starts@0", "child starts@0", "grandchild starts@0",
                                              "grandchild ends@1", "child resumes@1", "child ends@2",
                                              "parent resumes@2", "child starts@2", "grandchild starts@2",
                                              "grandchild ends@3", "child resumes@3", "child ends@4",
                                              "parent ends@4"}));
  EXPECT_FALSE(host->IsRoutineRunning(id));
}

Routine Sleeper(Fixture& f, float seconds, int rounds) {
  // Since the object is shared by all rounds, each await has to measure from its own start; a
  // deadline fixed at construction would let the second round pass without waiting.
  const WaitForSeconds wait{seconds};  // one instance awaited again and again
  for (int i = 0; i < rounds; ++i) {
    co_await wait;
    f.Note("woke");
  }
}

TEST_F(RoutineTest, WaitForSecondsResumesInTheFirstFrameAtWhichVirtualTimeHasMovedOn) {
  host->StartRoutine(Sleeper(*this, 0.2f, 3));
  // 0.2f is slightly more than 0.2, so four steps of 0.05 s fall just short of it unless the
  // comparison allows for rounding. The three rounds are over at frame 12, and the other eight
  // frames must add nothing.
  engine.RunFrames(20, 0.05);
  // 0.2 s at 0.05 s per frame: every fourth frame, even though 0.2f is not exact in binary.
  EXPECT_EQ(events, (std::vector<std::string>{"woke@4", "woke@8", "woke@12"}));

  events.clear();
  // This wait starts at frame 20. Three frames of 0.3 s reach 0.9 s at frame 23, and frame 24
  // passes the second at 1.2 s.
  host->StartRoutine(Sleeper(*this, 1.0f, 1));
  engine.RunFrames(3, 0.3);  // 0.9 s: not yet
  EXPECT_TRUE(events.empty());
  engine.RunFrame(0.3);
  EXPECT_EQ(events, (std::vector<std::string>{"woke@24"}));
}

// Makes a new wait in each round, measured in game time, so the current time scale decides how
// many frames it takes.
Routine GameSleeper(Fixture& f, float seconds, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    co_await player::WaitForGameSeconds{seconds};
    f.Note("game woke");
  }
}

// Game time is frame time scaled: at scale 0 a game-time wait stands still while a real-time
// wait (the launcher's) goes on; at scale 2 it passes twice as fast.
TEST_F(RoutineTest, WaitForGameSecondsFollowsTheTimeScaleAndRealTimeWaitsDoNot) {
  host->StartRoutine(GameSleeper(*this, 1.0f, 2));
  host->StartRoutine(Sleeper(*this, 1.0f, 1));
  engine.Engine().SetTimeScale(0);
  engine.RunFrames(30, 0.1);
  // Ten frames of 0.1 s end the real-time wait, while 30 frames at scale 0 add nothing to game
  // time and the other routine stays where it was.
  EXPECT_EQ(events, (std::vector<std::string>{"woke@10"}));
  EXPECT_DOUBLE_EQ(engine.Engine().GameTime(), 0.0);
  EXPECT_FLOAT_EQ(engine.Engine().UnscaledDeltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(engine.Engine().DeltaTime(), 0.0f);

  engine.Engine().SetTimeScale(1);
  // Game time starts moving at frame 31, so its first full second is reached at frame 40; the
  // frozen frames count for nothing.
  engine.RunFrames(10, 0.1);
  EXPECT_EQ(events.back(), "game woke@40");
  engine.Engine().SetTimeScale(2);
  // At scale 2 each 0.1 s frame adds 0.2 s of game time, so the second round needs five frames,
  // from 40 to 45.
  engine.RunFrames(5, 0.1);
  EXPECT_EQ(events.back(), "game woke@45");
}

Routine Waiter(Fixture& f, int& tests, int& target) {
  // The condition counts its own calls. It refers to the caller's variables, which must stay alive
  // until the wait is over.
  co_await WaitUntil{[&] {
    ++tests;
    return f.engine.Engine().FrameCount() >= static_cast<std::uint64_t>(target);
  }};
  f.Note("condition held");
}

TEST_F(RoutineTest, WaitUntilTestsItsConditionOncePerFrame) {
  int tests = 0;
  int target = 6;
  host->StartRoutine(Waiter(*this, tests, target));
  EXPECT_EQ(tests, 0);  // first tested in the next frame
  engine.RunFrames(3);
  EXPECT_EQ(tests, 3);
  engine.RunFrames(10);
  // Tested in frames 1 to 6 and true in the sixth; the seven frames after that must not test it
  // again.
  EXPECT_EQ(tests, 6);
  EXPECT_EQ(events, (std::vector<std::string>{"condition held@6"}));
}

// Placed as a local in a coroutine, it is destroyed together with the coroutine's frame, so the
// flag tells when that frame was released. The flag itself must outlive the routine.
struct Guard {
  bool* destroyed;
  ~Guard() { *destroyed = true; }
};

Routine Endless(Fixture& f, bool& destroyed, int& steps) {
  Guard guard{&destroyed};
  for (;;) {
    ++steps;
    co_await NextFrame{};
  }
  f.Note("unreachable");
}

// The id is taken by reference because it is known only after StartRoutine has returned. The first
// wait makes sure it has been assigned before it is read.
Routine StopsItself(Fixture& f, std::uint64_t& ownId, bool& destroyed) {
  Guard guard{&destroyed};
  co_await NextFrame{};
  f.Note("stopping");
  // A routine that stops itself is still executing, so its frame cannot be freed here. It goes on
  // to the next co_await and is released there instead of being resumed.
  f.host->StopRoutine(ownId);
  f.Note("still runs to its next wait");
  co_await NextFrame{};
  f.Note("resumed after stop");
}

TEST_F(RoutineTest, AStoppedRoutineIsNeverResumedAndItsFrameIsReleased) {
  bool destroyed = false;
  int steps = 0;
  const auto id = host->StartRoutine(Endless(*this, destroyed, steps));
  engine.RunFrames(3);
  // One step inside StartRoutine and one in each of three frames.
  EXPECT_EQ(steps, 4);
  host->StopRoutine(id);
  // Stopping a suspended routine destroys its locals within the call itself, without waiting for
  // another frame.
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(host->IsRoutineRunning(id));
  engine.RunFrames(3);
  EXPECT_EQ(steps, 4);

  bool selfDestroyed = false;
  std::uint64_t ownId = 0;
  ownId = host->StartRoutine(StopsItself(*this, ownId, selfDestroyed));
  engine.RunFrames(4);
  // Six frames have passed, so the first resume is in frame 7. Both notes carry that number, and
  // "resumed after stop" must not appear.
  EXPECT_EQ(events, (std::vector<std::string>{"stopping@7", "still runs to its next wait@7"}));
  EXPECT_TRUE(selfDestroyed);
  EXPECT_FALSE(host->IsRoutineRunning(ownId));
}

Routine Thrower(Fixture& f) {
  co_await NextFrame{};
  f.Note("throwing");
  throw std::runtime_error("read failed");
}

Routine Catcher(Fixture& f) {
  try {
    co_await Thrower(f);
    f.Note("not reached");
  } catch (const std::runtime_error& e) {
    f.Note(std::string("caught ") + e.what());
  }
  // The wait stands after the handler because C++ does not allow co_await inside a catch block. It
  // also shows that the routine can still suspend normally once it has caught the exception.
  co_await NextFrame{};
  f.Note("goes on");
}

Routine Uncaught(Fixture& f) {
  co_await Thrower(f);
  f.Note("not reached");
}

TEST_F(RoutineTest, AnExceptionOfANestedRoutineIsRethrownAtTheParent) {
  host->StartRoutine(Catcher(*this));
  engine.RunFrames(3);
  // The throw and the catch share frame 1: the exception crosses the co_await without costing a
  // frame.
  EXPECT_EQ(events, (std::vector<std::string>{"throwing@1", "caught read failed@1", "goes on@2"}));

  // Not caught anywhere: the routine ends and the engine log says why.
  events.clear();
  // The capture has to exist before the routine fails, or the message would be missed.
  player::LogCapture log;
  const auto id = host->StartRoutine(Uncaught(*this));
  engine.RunFrames(2);
  EXPECT_EQ(events, (std::vector<std::string>{"throwing@4"}));
  EXPECT_FALSE(host->IsRoutineRunning(id));
  EXPECT_TRUE(log.Contains("read failed"));
}

// A hand-made operation, done when the test says so.
struct Flag final : player::AsyncOperation {
  // Set by the test between frames; the waiting routine learns of it only through IsDone, and
  // holds a reference, so the flag must outlive the wait.
  bool done = false;
  bool IsDone() const override { return done; }
};

Routine AwaitsOperation(Fixture& f, const Flag& flag) {
  co_await flag;
  f.Note("operation done");
}

TEST_F(RoutineTest, AnAwaitedOperationResumesTheRoutineInTheFrameItIsDone) {
  Flag flag;
  host->StartRoutine(AwaitsOperation(*this, flag));
  engine.RunFrames(3);
  EXPECT_TRUE(events.empty());
  flag.done = true;
  engine.RunFrame();
  EXPECT_EQ(events, (std::vector<std::string>{"operation done@4"}));

  // Already done: no wait at all.
  events.clear();
  // The routine finishes inside StartRoutine. The frame count is still 4, so the note matches the
  // earlier one although no frame was run.
  host->StartRoutine(AwaitsOperation(*this, flag));
  EXPECT_EQ(events, (std::vector<std::string>{"operation done@4"}));
}

// With frames of 0.05 s one call takes three frames: one for NextFrame, then two for the 0.1 s,
// which are counted from the frame in which that wait begins.
player::ValueRoutine<int> Doubled(Fixture& f, int value) {
  f.Note("doubling " + std::to_string(value));
  co_await NextFrame{};
  co_await WaitForSeconds{0.1f};
  co_return 2 * value;
}

// The result can only be moved, never copied, so this checks that co_await hands the value over by
// moving it.
player::ValueRoutine<std::unique_ptr<std::string>> Quadrupled(Fixture& f, int value) {
  const int twice = co_await Doubled(f, value);  // a value routine inside a value routine
  const int fourTimes = co_await Doubled(f, twice);
  co_return std::make_unique<std::string>(std::to_string(fourTimes));
}

// Fails after a wait, so the exception has to reach the parent in place of the value when the
// frame loop resumes it.
player::ValueRoutine<int> FailsWithAValue(Fixture& f) {
  co_await NextFrame{};
  f.Note("value throwing");
  throw std::runtime_error("manifest damaged");
}

Routine UsesValues(Fixture& f, const Flag& flag) {
  const int six = co_await Doubled(f, 3);
  f.Note("got " + std::to_string(six));
  const std::unique_ptr<std::string> text = co_await Quadrupled(f, 1);
  f.Note("got " + *text);
  try {
    (void)co_await FailsWithAValue(f);
  } catch (const std::runtime_error& e) {
    f.Note(std::string("caught ") + e.what());
  }
  co_await flag;
  f.Note("done");
}

// Three doublings of three frames each give the notes at 3, 6 and 9, and the failure comes one
// frame later at 10. The flag is set after 30 frames, so the last await ends in frame 31.
TEST_F(RoutineTest, AValueRoutineRunsInsideItsParentAndGivesItsValueAtTheAwait) {
  Flag flag;
  const auto id = host->StartRoutine(UsesValues(*this, flag));
  EXPECT_EQ(events, (std::vector<std::string>{"doubling 3@0"}));  // started at once, like a routine
  engine.RunFrames(30, 0.05);
  flag.done = true;
  engine.RunFrame(0.05);
  // Each doubling: one frame, then 0.1 s (two frames of 0.05 s); the next step goes on at once.
  EXPECT_EQ(events,
            (std::vector<std::string>{"doubling 3@0", "got 6@3", "doubling 1@3", "doubling 2@6", "got 4@9",
                                      "value throwing@10", "caught manifest damaged@10", "done@31"}));
  EXPECT_FALSE(host->IsRoutineRunning(id));
}

TEST_F(RoutineTest, StoppingTheParentReleasesTheValueRoutineItAwaits) {
  bool destroyed = false;
  int steps = 0;
  // The lambda is kept in a named variable because a coroutine lambda reaches its captures through
  // the closure object: that object must live as long as the coroutine does.
  auto endless = [&]() -> player::ValueRoutine<int> {
    Guard guard{&destroyed};
    for (;;) {
      ++steps;
      co_await NextFrame{};
    }
  };
  auto parent = [&]() -> Routine {
    const int never = co_await endless();
    Note("got " + std::to_string(never));
  };
  const auto id = host->StartRoutine(parent());
  engine.RunFrames(3);
  // Only the parent's id is known here. Destroying the parent's frame must also destroy the value
  // routine it is waiting for, which the guard inside that inner routine reports.
  host->StopRoutine(id);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(steps, 4);
  // The inner routine never returns a value, so the parent must not get past its await.
  EXPECT_TRUE(events.empty());
}

}  // namespace
