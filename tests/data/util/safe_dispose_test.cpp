/*
 * Checks a helper that releases a resource without letting any exception out. An optional action
 * runs first, then the resource's Dispose, or the resource itself if it is callable. An empty
 * handle skips both steps. Resource and the actions write into one shared list, which makes the
 * order of the steps visible.
 */
#include "data/util/SafeDispose.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/util/Util.h"

namespace {

// A resource that records the order of the calls made on it, and can be told to throw.
struct Resource {
  std::vector<std::string>* calls;
  bool throwOnDispose = false;
  void Dispose() {
    // Recorded before the throw, so a failing Dispose still shows up as called.
    calls->push_back("dispose");
    if (throwOnDispose) throw std::runtime_error("dispose failed");
  }
};

TEST(SafeDisposeTest, PreDisposeRunsFirstAndFailuresAreSwallowed) {
  struct Case {
    bool preThrows;
    bool disposeThrows;
  };
  // All four combinations expect the same list: a failure in the first action must not keep
  // Dispose from running.
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.preThrows) + std::to_string(c.disposeThrows));
    std::vector<std::string> calls;
    auto resource = std::make_shared<Resource>(Resource{&calls, c.disposeThrows});
    auto pre = [&] {
      calls.push_back("pre");
      if (c.preThrows) throw std::logic_error("abort failed");
    };
    EXPECT_NO_THROW(OrvelHot::SafeDispose(resource, pre));
    EXPECT_EQ(calls, (std::vector<std::string>{"pre", "dispose"}));
  }
}

TEST(SafeDisposeTest, NoneDoesNothingNotEvenThePreDisposeAction) {
  int preCalls = 0;
  auto pre = [&] { ++preCalls; };
  OrvelHot::SafeDispose(std::shared_ptr<Resource>(), pre);
  OrvelHot::SafeDispose(std::unique_ptr<Resource>(), pre);
  // The cast gives the null a pointee type; a bare nullptr would leave nothing to deduce the
  // resource type from.
  OrvelHot::SafeDispose(static_cast<Resource*>(nullptr), pre);
  // An empty std::function counts as no resource; calling it would throw bad_function_call.
  OrvelHot::SafeDispose(std::function<void()>(), pre);
  EXPECT_EQ(preCalls, 0);
}

TEST(SafeDisposeTest, HandleKindsAndOptionalPreDispose) {
  std::vector<std::string> calls;
  Resource plain{&calls};
  // The object is on the stack, so the helper may call Dispose but must not delete the pointer.
  OrvelHot::SafeDispose(&plain);  // raw pointer, no pre-dispose action
  auto owned = std::make_unique<Resource>(Resource{&calls});
  OrvelHot::SafeDispose(owned, std::function<void()>());  // an empty action counts as none
  EXPECT_EQ(calls, (std::vector<std::string>{"dispose", "dispose"}));
  EXPECT_NE(owned, nullptr) << "the caller keeps ownership";

  // A callable is the release itself.
  int released = 0;
  std::function<void()> release = [&] {
    ++released;
    throw std::runtime_error("release failed");
  };
  EXPECT_NO_THROW(OrvelHot::SafeDispose(release, [&] { calls.push_back("pre"); }));
  EXPECT_EQ(released, 1);
  // The release callable does not write to the list, so the last entry comes from the action and
  // shows that it ran too.
  EXPECT_EQ(calls.back(), "pre");
}

TEST(SafeDisposeTest, BuildUtilFormIsTheSame) {
  std::vector<std::string> calls;
  auto resource = std::make_shared<Resource>(Resource{&calls, true});
  // Here both steps throw. An int is not a std::exception, so a handler for that type alone would
  // let it through.
  EXPECT_NO_THROW(OrvelBuild::Util::SafeDispose(resource, [&] {
    calls.push_back("pre");
    throw 42;  // not even an exception type
  }));
  EXPECT_EQ(calls, (std::vector<std::string>{"pre", "dispose"}));
  OrvelBuild::Util::SafeDispose(std::shared_ptr<Resource>(), [&] { calls.push_back("pre"); });
  // Still two entries: the empty handle added neither step.
  EXPECT_EQ(calls.size(), 2u);
}

}  // namespace
