#pragma once
// The SSO probe set: one tester per SSO base URL, all probed at once with a 12-second time-out,
// then handed out fastest first. The run state is static and kept separately for each concrete
// tester class T (a class template with its own statics), so different users never share it.
//
// Threads. Init, TestUrls, Clear and the choice functions run on the main thread. A probe ends on
// a worker thread (its HTTP answer) or on the timer thread (the time-out); FinishTest takes the
// tester's lock, so a probe finishes exactly once, and the outcome, its parsed answer record and
// Finished are published together: Passed() never shows a pass without its ResultObject.
// Each run has a number; the time-out of an old run cannot stop a newer run, and a completion
// that arrives before StartTest returns finds Pending already recorded (it is recorded first).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netdiag/sso/TestStatus.h"
#include "player/Clock.h"
#include "player/Engine.h"
#include "player/Mutex.h"
#include "player/net/TimedWait.h"

namespace OrvelHot::SSOTester {

template <class T>
class SSOTesterBase : public std::enable_shared_from_this<T> {
 public:
  static constexpr double kTimeoutSeconds = 12.0;

  virtual ~SSOTesterBase() = default;

  // --- instance state (any thread) ---
  int Index() const {
    player::MutexLock lock(_mutex);
    return _index;
  }
  std::optional<std::string> Url() const {
    player::MutexLock lock(_mutex);
    return _url;
  }
  void SetUrl(std::optional<std::string> url) {
    player::MutexLock lock(_mutex);
    _url = std::move(url);
  }
  TestStatus Status() const {
    player::MutexLock lock(_mutex);
    return _status;
  }
  std::int64_t TickStart() const {
    player::MutexLock lock(_mutex);
    return _tickStart;
  }
  std::int64_t TickCost() const {
    player::MutexLock lock(_mutex);
    return _tickCost;
  }
  std::optional<std::string> Error() const {
    player::MutexLock lock(_mutex);
    return _errorText;
  }
  std::optional<std::string> Result() const {
    player::MutexLock lock(_mutex);
    return _result;
  }
  bool Finished() const {
    player::MutexLock lock(_mutex);
    return _finished;
  }
  bool Used() const {
    player::MutexLock lock(_mutex);
    return _used;
  }
  void SetUsed(bool used) {
    player::MutexLock lock(_mutex);
    _used = used;
  }
  virtual bool Passed() const {
    player::MutexLock lock(_mutex);
    return PassedLocked();
  }
  virtual std::string TesterName() const = 0;

  void DoInit(int index) {
    player::MutexLock lock(_mutex);
    _index = index;
    _url = GetUrl(index);
  }

  void Reset() {
    {
      player::MutexLock lock(_mutex);
      _status = TestStatus::InvalidUrl;
      _finished = false;
      _used = false;
      _tickStart = 0;
      _tickCost = 0;
      _errorText.reset();
      _result.reset();
      OnResetLocked();
    }
    OnReset();
  }

  void StartTest(int /*index*/) {
    std::optional<std::string> url = Url();
    if (!url || url->empty()) {
      FinishTest(TestStatus::InvalidUrl, std::string("Invalid url"), std::nullopt);
      return;
    }
    {
      player::MutexLock lock(_mutex);
      _status = TestStatus::Pending;
      _tickStart = NowTicks();
    }
    try {
      DoStartTest();
    } catch (const std::exception& e) {
      FinishTest(TestStatus::Error, std::string("Exception: ") + e.what(), std::nullopt);
    }
  }

  // The first finish wins; later ones (an answer racing the time-out) change nothing.
  void FinishTest(TestStatus status, std::optional<std::string> error, std::optional<std::string> result) {
    {
      player::MutexLock lock(_mutex);
      if (_finished) return;
      _status = status;
      _errorText = std::move(error);
      _result = std::move(result);
      _tickCost = NowTicks() - _tickStart;
      ParseResultLocked();
      _finished = true;
    }
    OnFinish();
  }

  // --- static run state of class T (main thread unless noted) ---
  static bool Testing() {
    auto& s = S();
    player::MutexLock lock(s.mutex);
    return s.testing;
  }
  static void SetTesting(bool testing) {
    auto& s = S();
    player::MutexLock lock(s.mutex);
    s.testing = testing;
  }

  static void Init(const std::vector<std::string>& urls) {
    auto& s = S();
    std::vector<std::shared_ptr<T>> testers;
    {
      player::MutexLock lock(s.mutex);
      s._urls = urls;
      s.clock = player::Engine::Current().ClockPtr();
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
      auto tester = std::make_shared<T>();
      tester->DoInit(static_cast<int>(i));
      testers.push_back(std::move(tester));
    }
    player::MutexLock lock(s.mutex);
    s._testers = std::move(testers);
  }

  static void TestUrls() {
    auto& s = S();
    std::vector<std::shared_ptr<T>> testers;
    std::uint64_t run = 0;
    {
      player::MutexLock lock(s.mutex);
      if (s.testing || s._testers.empty()) return;
      testers = s._testers;
      run = ++s.run;
    }
    for (std::size_t i = 0; i < testers.size(); ++i) {
      testers[i]->Reset();
      testers[i]->StartTest(static_cast<int>(i));
    }
    auto timer = player::TimedWait::Start(kTimeoutSeconds, [run] { StopRun(run); });
    player::MutexLock lock(s.mutex);
    if (s.timer) s.timer->Cancel();
    s.timer = std::move(timer);
    s.testing = true;
  }

  // Any thread (the time-out calls it on a worker).
  static void StopTest() {
    std::uint64_t run;
    {
      auto& s = S();
      player::MutexLock lock(s.mutex);
      run = s.run;
    }
    StopRun(run);
  }

  static void Clear() {
    auto& s = S();
    {
      player::MutexLock lock(s.mutex);
      if (s._testers.empty()) return;
    }
    StopTest();
    player::MutexLock lock(s.mutex);
    s._testers.clear();
  }

  static std::optional<std::string> GetUrl(int index) {
    auto& s = S();
    player::MutexLock lock(s.mutex);
    if (index < 0 || index >= static_cast<int>(s._urls.size())) return std::nullopt;
    return s._urls[static_cast<std::size_t>(index)] + "ssoGetIp";
  }

  static std::vector<std::shared_ptr<T>> Testers() {
    auto& s = S();
    player::MutexLock lock(s.mutex);
    return s._testers;
  }

  static bool HasNext() {
    auto testers = Testers();
    if (testers.empty()) return false;
    if (Testing()) return true;
    return AnyPassedNotUsed();
  }

  static int NextIndex() {
    auto testers = Testers();
    std::shared_ptr<T> best;
    std::int64_t bestCost = 0;
    for (const auto& tester : testers) {
      if (!tester->Passed() || tester->Used()) continue;
      std::int64_t cost = tester->TickCost();
      if (!best || cost < bestCost) {
        best = tester;
        bestCost = cost;
      }
    }
    if (!best) return -1;
    best->SetUsed(true);
    return best->Index();
  }

  static int NextSafeIndex() {
    auto testers = Testers();
    if (testers.empty()) return -1;
    bool anyPassed = false, anyUnused = false, anyPassedUnused = false;
    for (const auto& tester : testers) {
      bool passed = tester->Passed();
      bool used = tester->Used();
      anyPassed |= passed;
      anyUnused |= !used;
      anyPassedUnused |= passed && !used;
    }
    if (anyPassedUnused) return NextIndex();
    if (anyPassed) {
      ResetUsedFlags();
      return NextIndex();
    }
    if (!anyUnused) ResetUsedFlags();
    for (const auto& tester : testers) {
      if (!tester->Used()) {
        tester->SetUsed(true);
        return tester->Index();
      }
    }
    return -1;
  }

  static void ResetUsedFlags() {
    for (const auto& tester : Testers()) tester->SetUsed(false);
  }

  static bool AnyPassed() {
    for (const auto& tester : Testers())
      if (tester->Passed()) return true;
    return false;
  }
  static bool AnyNotUsed() {
    for (const auto& tester : Testers())
      if (!tester->Used()) return true;
    return false;
  }
  static bool AnyPassedNotUsed() {
    for (const auto& tester : Testers())
      if (tester->Passed() && !tester->Used()) return true;
    return false;
  }
  static std::vector<int> PassedCollection() {
    std::vector<int> passed;
    for (const auto& tester : Testers())
      if (tester->Passed()) passed.push_back(tester->Index());
    return passed;
  }

 protected:
  SSOTesterBase() = default;

  virtual void DoStartTest() = 0;
  virtual void DoStopTest() = 0;
  virtual void OnReset() {}
  // After the finish is published (outside the lock): notifications.
  virtual void OnFinish() {}
  // Under the tester's lock: clear / parse the answer record, so it is published with the finish.
  virtual void OnResetLocked() REQUIRES(_mutex) {}
  virtual void ParseResultLocked() REQUIRES(_mutex) {}
  virtual bool PassedLocked() const REQUIRES(_mutex) { return _finished && _status == TestStatus::Success; }

  const std::optional<std::string>& ResultLocked() const REQUIRES(_mutex) { return _result; }
  mutable player::Mutex _mutex;

 private:
  struct Statics {
    player::Mutex mutex;
    bool testing GUARDED_BY(mutex) = false;
    std::vector<std::string> _urls GUARDED_BY(mutex);
    std::vector<std::shared_ptr<T>> _testers GUARDED_BY(mutex);
    std::uint64_t run GUARDED_BY(mutex) = 0;
    std::shared_ptr<player::TimedWait> timer GUARDED_BY(mutex);
    std::shared_ptr<player::Clock> clock GUARDED_BY(mutex);
  };
  static Statics& S() {
    static Statics statics;
    return statics;
  }

  // Stops the probes of run `run` if it is still the current one.
  static void StopRun(std::uint64_t run) {
    auto& s = S();
    std::vector<std::shared_ptr<T>> testers;
    {
      player::MutexLock lock(s.mutex);
      if (!s.testing || s.run != run || s._testers.empty()) return;
      testers = s._testers;
    }
    for (const auto& tester : testers) static_cast<SSOTesterBase*>(tester.get())->DoStopTest();
    player::MutexLock lock(s.mutex);
    if (s.run != run) return;
    s.testing = false;
    if (s.timer) s.timer->Cancel();
  }

  static std::int64_t NowTicks() {
    std::shared_ptr<player::Clock> clock;
    {
      auto& s = S();
      player::MutexLock lock(s.mutex);
      clock = s.clock;
    }
    return clock ? clock->UtcTicks() : 0;
  }

  int _index GUARDED_BY(_mutex) = -1;
  std::optional<std::string> _url GUARDED_BY(_mutex);
  TestStatus _status GUARDED_BY(_mutex) = TestStatus::InvalidUrl;
  std::int64_t _tickStart GUARDED_BY(_mutex) = 0;
  std::int64_t _tickCost GUARDED_BY(_mutex) = 0;
  std::optional<std::string> _errorText GUARDED_BY(_mutex);
  std::optional<std::string> _result GUARDED_BY(_mutex);
  bool _finished GUARDED_BY(_mutex) = false;
  bool _used GUARDED_BY(_mutex) = false;
};

}  // namespace OrvelHot::SSOTester
