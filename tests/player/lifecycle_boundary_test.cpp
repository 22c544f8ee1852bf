// The lifecycle boundary: a component whose lifecycle call throws is logged and the frame goes on
// for every other component; the thrower keeps getting its later calls.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneComponent.h"
#include "player/SceneObject.h"
#include "support/TestEngine.h"

using namespace player;

namespace {

struct Thrower : SceneComponent {
  // Name of the one lifecycle call that throws; the others only record themselves.
  std::string throwIn;
  std::vector<std::string>* calls;
  Thrower(std::string where, std::vector<std::string>* record) : throwIn(std::move(where)), calls(record) {}
  // Records the name before throwing, so the failing call is in the list too and the expected
  // order is the same for every value of throwIn.
  void Call(const char* name) {
    calls->push_back(name);
    if (throwIn == name) throw std::runtime_error(std::string("boom in ") + name);
  }
  void Awake() override { Call("Awake"); }
  void OnEnable() override { Call("OnEnable"); }
  void Start() override { Call("Start"); }
  void Update() override { Call("Update"); }
  void OnDisable() override { Call("OnDisable"); }
  void OnDestroy() override { Call("OnDestroy"); }
};

// The bystander: its count shows whether the frames ran on for other components while the thrower
// failed.
struct Counter : SceneComponent {
  int updates = 0;
  void Update() override { ++updates; }
};

TEST(LifecycleBoundaryTest, AThrowingCallIsLoggedAndTheFrameGoesOn) {
  for (const char* where : {"Awake", "OnEnable", "Start", "Update", "OnDisable", "OnDestroy"}) {
    SCOPED_TRACE(where);
    testsupport::TestEngine test;
    LogCapture log;
    std::vector<std::string> calls;
    auto object = test.Engine().CreateObject("Thrower");
    object->AddComponent<Thrower>(where, &calls);
    auto* counter = test.Engine().CreateObject("Counter")->AddComponent<Counter>();

    test.RunFrame();
    test.RunFrame();
    // Brings on OnDisable, and Destroy then brings on OnDestroy, so each of the six calls gets its
    // turn to throw. The thrower has had two updates by now and gets no more.
    object->SetActive(false);
    test.Engine().Destroy(object.get());
    test.RunFrame();

    // One update for each of the three frames, even though the first two contain the throwing call
    // in some rounds.
    EXPECT_EQ(counter->updates, 3);
    EXPECT_TRUE(log.Contains(std::string(where) + ": boom in " + where));
    // Every later call still arrives after the one that threw.
    EXPECT_EQ(calls, (std::vector<std::string>{"Awake", "OnEnable", "Start", "Update", "Update", "OnDisable",
                                               "OnDestroy"}));
  }
}

TEST(LifecycleBoundaryTest, ExceptionTextNamesWhatThrew) {
  // A null pointer has to be recognised before any rethrow, because rethrowing it is undefined.
  EXPECT_EQ(ExceptionText(nullptr), "");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
  EXPECT_EQ(ExceptionText(std::make_exception_ptr(42)), "unknown exception");
  // The thrown int does not derive from std::exception, so a guard that caught only that type
  // would let it escape. False reports that the call threw, true that it returned normally.
  EXPECT_FALSE(CallGuarded("hook", [] { throw 1; }));
  EXPECT_TRUE(CallGuarded("hook", [] {}));
}

}  // namespace
