#pragma once
// Testers without a network for the tests of the probe set's run state and choice functions: a
// started probe stays Pending until the test finishes it (FinishTest) or the time-out stops it.
// Each class has its own statics, like every concrete tester.
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "netdiag/sso/SSOTesterBase.h"

namespace ssotest {

using OrvelHot::SSOTester::SSOTesterBase;
using OrvelHot::SSOTester::TestStatus;

// A probe that the test finishes by hand.
class ScriptedTester final : public SSOTesterBase<ScriptedTester> {
 public:
  std::string TesterName() const override { return "Scripted"; }
  int Starts() const { return _starts.load(); }

 protected:
  void DoStartTest() override { _starts.fetch_add(1); }
  void DoStopTest() override {
    if (!Finished()) FinishTest(TestStatus::Timeout, std::string("Time out"), std::nullopt);
  }

 private:
  std::atomic<int> _starts{0};
};

// A probe whose answer arrives on another thread before DoStartTest has even returned.
class InstantTester final : public SSOTesterBase<InstantTester> {
 public:
  std::string TesterName() const override { return "Instant"; }

 protected:
  void DoStartTest() override {
    std::thread answer([this] { FinishTest(TestStatus::Success, std::nullopt, std::string("at once")); });
    answer.join();
  }
  void DoStopTest() override {
    if (!Finished()) FinishTest(TestStatus::Timeout, std::string("Time out"), std::nullopt);
  }
};

// A probe whose request cannot be made.
class ThrowingTester final : public SSOTesterBase<ThrowingTester> {
 public:
  std::string TesterName() const override { return "Throwing"; }

 protected:
  void DoStartTest() override { throw std::runtime_error("no route"); }
  void DoStopTest() override {
    if (!Finished()) FinishTest(TestStatus::Timeout, std::string("Time out"), std::nullopt);
  }
};

}  // namespace ssotest
